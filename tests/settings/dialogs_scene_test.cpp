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

} // namespace
