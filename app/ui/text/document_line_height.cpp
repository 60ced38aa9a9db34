/*
 * Gives every block of a text document the same proportional line height and restores it when the
 * contents change. Setting the document or the factor and each contentsChanged signal lead to
 * apply(), which first looks for a block that differs and edits only then.
 */
#include "ui/text/document_line_height.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

void DocumentLineHeight::setDocument(QQuickTextDocument *document)
{
    if (document == _document)
        return;
    disconnect(_contents);
    _document = document;
    if (QTextDocument *text = document ? document->textDocument() : nullptr) {
        // A new text comes in blocks of the default format.
        _contents = connect(text, &QTextDocument::contentsChanged, this, [this] {
            if (!_applying)
                apply();
        });
    }
    apply();
    Q_EMIT settingsChanged();
}

void DocumentLineHeight::setFactor(double factor)
{
    if (factor == _factor)
        return;
    _factor = factor;
    apply();
    Q_EMIT settingsChanged();
}

void DocumentLineHeight::apply()
{
    QTextDocument *text = _document ? _document->textDocument() : nullptr;
    if (!text || text->isEmpty())
        return;
    // Whole percents (1.5 gives 150) let the exact comparison below recognise a height set
    // earlier.
    const qreal percent = std::round(_factor * 100);
    bool done = true;
    for (QTextBlock block = text->begin(); block.isValid() && done; block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        done = format.lineHeightType() == QTextBlockFormat::ProportionalHeight && format.lineHeight() == percent;
    }
    if (done)
        return;
    // The merge makes the document emit contentsChanged, which would call apply() again from
    // inside itself without this flag.
    _applying = true;
    QTextCursor cursor(text);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
    // Merging changes the line height alone; alignment, margins and the like stay.
    cursor.mergeBlockFormat(format);
    _applying = false;
}
