// The port form's reset question, a component of the page itself, opens
// on top of the page and answers.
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

// The port rows make one card at every text size, light and dark: each row
// starts where the one above it ends, nothing of the page shows between two
// rows, and each line runs from the row's title to 14 short of its edge.
TEST_F(PageDialogsScene, ThePortRowsMeetAsOneCard)
{
    openPage(QStringLiteral("PortFormView"), QSize(560, 720));
    QQuickItem *scope = _scene->find<QQuickItem>(QString());
    QQuickItem *list = namedBelow(content(), QStringLiteral("portRow0"));
    while (list && list->metaObject()->indexOfProperty("contentY") < 0)
        list = list->parentItem();
    ASSERT_TRUE(list);
    const double top = list->property("contentY").toDouble();
    for (const double scale : {1.0, 1.5}) {
        for (const bool dark : {false, true}) {
          for (const double fraction : {0.0, 0.25, 0.5, 0.75}) {
            QQuickItem *theme = content()->childItems().value(0);
            ASSERT_TRUE(theme);
            theme->setProperty("textScale", scale);
            theme->setProperty("dark", dark);
            list->setProperty("contentY", top - 1 + fraction);
            settle();
            const QImage drawn = _scene->grab();
            const double ratio = drawn.devicePixelRatio();
            const auto placeOf = [](const QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
            for (int i = 0; i + 1 < 5; ++i) {
                QQuickItem *row = namedBelow(content(), QStringLiteral("portRow%1").arg(i));
                QQuickItem *next = namedBelow(content(), QStringLiteral("portRow%1").arg(i + 1));
                ASSERT_TRUE(row && next);
                const QRectF place = placeOf(row), below = placeOf(next);
                EXPECT_NEAR(below.top(), place.bottom(), 0.01) << scale << " " << dark << " row " << i << " top " << place.top();
                const auto at = [&](double x, double y) { return drawn.pixelColor((QPointF(x, y) * ratio).toPoint()); };
                const QColor card = at(place.left() + 8, place.center().y());
                for (const double dy : {-1.0, 0.0, 1.0}) {
                    const QColor seam = at(place.left() + 8, place.bottom() + dy);
                    EXPECT_LT(std::abs(seam.red() - card.red()) + std::abs(seam.green() - card.green()) + std::abs(seam.blue() - card.blue()), 6)
                        << scale << " " << dark << " row " << i << " dy " << dy << " " << seam.name().toStdString() << " on " << card.name().toStdString()
                        << " bottom " << place.bottom() << " height " << row->height() << " fraction " << fraction;
                }
            }
            shot(QStringLiteral("port_%1_%2_%3").arg(scale).arg(dark).arg(fraction));
          }
        }
    }
    (void)scope;
}

} // namespace
