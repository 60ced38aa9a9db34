/*
 * Supplies the welcome panel's translated texts and computes its header height and wave outlines.
 * The texts are looked up on each read, while the geometry functions are static and depend only on
 * their arguments and a fixed wave table.
 */
#include "velnor/screens/welcome/welcome_panel_model.h"

#include "velnor/l10n/velnor_tr.h"
#include "velnor/screens/common/velnor_texts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

struct WelcomeWave {
    double baseline; // a fraction of the band's height
    double amplitude;
    double phase;
};

constexpr std::array<WelcomeWave, 3> welcomeWaves{{
    {0.35, 10, 0},
    {0.5, 9, 1.8849555921538759},
    {0.68, 8, 4.084070449666731},
}};

} // namespace

VelnorWelcomePanelModel::VelnorWelcomePanelModel(QObject *parent) : QObject(parent)
{
    velnor::followMessageLocale(this);
}

QString VelnorWelcomePanelModel::tagline() const
{
    return velnor::tr(QStringLiteral("专为中国用户优化加速的优质网络中继服务"),
                      QStringLiteral("Fast, reliable network relay optimized for users in China"));
}

QString VelnorWelcomePanelModel::signUpText() const
{
    return velnor::tr(QStringLiteral("注册账号"), QStringLiteral("Sign up"));
}

double VelnorWelcomePanelModel::headerHeight(double available)
{
    // An available height of 800 gives 360; 500 would give 225 and is raised to 260.
    return std::clamp(available * 0.45, 260.0, 400.0);
}

QPolygonF VelnorWelcomePanelModel::waveOutline(int index, double width, double height)
{
    QPolygonF outline;
    if (index < 0 || index >= static_cast<int>(welcomeWaves.size()) || width <= 0)
        return outline;
    const WelcomeWave &wave = welcomeWaves[static_cast<std::size_t>(index)];
    const double baseline = height * wave.baseline;
    // The curve runs through 1.2 sine periods whatever the width, so a wider band stretches the
    // wave.
    const double turns = 2 * std::numbers::pi * 1.2;
    outline << QPointF(0, height);
    for (double x = 0; x < width; x += 4)
        outline << QPointF(x, baseline + wave.amplitude * std::sin(x / width * turns + wave.phase));
    // The loop stops short of width, so the right edge is added exactly: a width of 10 samples 0,
    // 4 and 8, then 10.
    outline << QPointF(width, baseline + wave.amplitude * std::sin(turns + wave.phase));
    outline << QPointF(width, height);
    return outline;
}
