// The port form's reset question, a component of the page itself, opens
// on top of the page and answers; the form's rows meet as one card.
#include "settings_scene.h"

#include <QQuickItem>

using namespace settings_testing;

namespace {

class PageDialogsScene : public SettingsSceneTest {
protected:
    QQuickItem *content() { return _scene->window().contentItem(); }
};

TEST_F(PageDialogsScene, ThePortFormsResetQuestionOpensAndItsCancelKeepsTheForm)
{
    openPage(QStringLiteral("PortFormView"), QSize(560, 720));
    QQuickItem *reset = namedBelow(content(), QStringLiteral("resetRow"));
    reveal(reset);
    click(reset);
    QQuickItem *cancel = namedBelow(content(), QStringLiteral("cancelAction"));
    ASSERT_TRUE(cancel) << "the reset question is open";
    EXPECT_TRUE(showsText(content(), QStringLiteral("Reset")));
    click(cancel);
    settle();
    EXPECT_FALSE(namedBelow(content(), QStringLiteral("cancelAction"))) << "the question closed";
    EXPECT_TRUE(namedBelow(content(), QStringLiteral("page"))) << "the form stays";
}

// The port rows make one card, light and dark, at two text sizes, wherever
// the list stands between two pixels: each row starts where the one above
// it ends and nothing of the page shows at the seam between them.
TEST_F(PageDialogsScene, ThePortRowsMeetAsOneCard)
{
    openPage(QStringLiteral("PortFormView"), QSize(560, 720));
    QQuickItem *theme = content()->childItems().value(0);
    QQuickItem *list = namedBelow(content(), QStringLiteral("portRow0"));
    while (list && list->metaObject()->indexOfProperty("contentY") < 0)
        list = list->parentItem();
    ASSERT_TRUE(theme && list);
    const double top = list->property("contentY").toDouble();
    const auto placeOf = [](const QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    for (const double scale : {1.0, 1.5}) {
        for (const bool dark : {false, true}) {
            for (const double fraction : {0.0, 0.25, 0.5, 0.75}) {
                theme->setProperty("textScale", scale);
                theme->setProperty("dark", dark);
                list->setProperty("contentY", top - 1 + fraction);
                settle();
                const QImage drawn = _scene->grab();
                const auto at = [&](double x, double y) { return drawn.pixelColor((QPointF(x, y) * drawn.devicePixelRatio()).toPoint()); };
                const std::string where = QStringLiteral("text size %1, %2, at %3 of a pixel")
                                              .arg(scale)
                                              .arg(dark ? "dark" : "light")
                                              .arg(fraction)
                                              .toStdString();
                for (int i = 0; i + 1 < 5; ++i) {
                    QQuickItem *row = namedBelow(content(), QStringLiteral("portRow%1").arg(i));
                    QQuickItem *next = namedBelow(content(), QStringLiteral("portRow%1").arg(i + 1));
                    ASSERT_TRUE(row && next);
                    const QRectF place = placeOf(row);
                    EXPECT_NEAR(placeOf(next).top(), place.bottom(), 0.01) << where << ", row " << i;
                    // Left of the line, at the seam and a pixel either side of it.
                    const QColor card = at(place.left() + 8, place.center().y());
                    for (const double dy : {-1.0, 0.0, 1.0}) {
                        const QColor seam = at(place.left() + 8, place.bottom() + dy);
                        EXPECT_LT(std::abs(seam.red() - card.red()) + std::abs(seam.green() - card.green())
                                      + std::abs(seam.blue() - card.blue()),
                                  6)
                            << where << ", under row " << i << " (" << dy << "): " << seam.name().toStdString()
                            << " on the card's " << card.name().toStdString();
                    }
                }
                shot(QStringLiteral("port_rows_%1_%2_%3").arg(scale).arg(dark).arg(fraction));
            }
        }
    }
}

} // namespace
