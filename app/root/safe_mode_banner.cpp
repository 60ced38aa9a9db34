/*
 * Builds the banner's font by filling a TextStyle and converting it.
 */
#include "root/safe_mode_banner.h"

#include "ui/text/text_style.h"

QFont SafeModeBannerStyle::font() const
{
    TextStyle style;
    style.size = 10.2;
    style.weight = 900;
    style.height = 1.0;
    return style.toFont(1.0);
}
