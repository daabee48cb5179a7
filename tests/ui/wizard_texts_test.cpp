// The Qt wizard's fixed texts against the one table both faces are held to
// (tests/support/wizard_fixed_texts.h; the Windows face's case is in tests/windows).
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

#include "tests/support/wizard_fixed_texts.h"
#include "tests/ui/wizard_fixture.h"

namespace stb::test {
namespace {

constexpr int JOB_TIMEOUT_MS = 30000;

class WizardFixedTextsTest : public WizardTest {
  protected:
    // What a page shows at id; a label without an id of its own is found by its text.
    bool PageShows(WizardPage which, int id, const std::string& text) {
        if (id != -1) {
            return Text(which, id) == text;
        }
        const QString wanted = QString::fromStdString(text);
        for (const QLabel* label : page(which).findChildren<QLabel*>()) {
            if (label->text() == wanted) {
                return true;
            }
        }
        for (const QGroupBox* group : page(which).findChildren<QGroupBox*>()) {
            if (group->title() == wanted) {
                return true;
            }
        }
        return false;
    }

    bool Shows(const FixedText& expected) {
        switch (expected.place) {
            case TextPlace::SetupPage:
                return PageShows(WizardPage::Setup, expected.id, expected.text);
            case TextPlace::TransferPage:
                return PageShows(WizardPage::Transfer, expected.id, expected.text);
            case TextPlace::BurnPage:
                return PageShows(WizardPage::Burn, expected.id, expected.text);
            case TextPlace::Sheet:
                return (expected.id == 0
                            ? sheet().windowTitle()
                            : sheet().Button(static_cast<WizardButton>(expected.id))->text())
                           .toStdString() == expected.text;
            case TextPlace::Box:
                for (const SeenBox& box : person_->boxes) {
                    if (box.caption + "\t" + box.text == expected.text) {
                        return true;
                    }
                }
                return false;
        }
        return false;
    }
};

// The same walk as the Windows case: the pages, the box of a Dump Flash without a file, then an
// upgrade through to the burn page.
TEST_F(WizardFixedTextsTest, EveryFixedTextIsTheTablesString) {
    StartSim();
    OpenWizard();
    Click(Control(WizardPage::Setup, IDC_DUMP_MODE));
    Click(WizardButton::Next);
    Click(Control(WizardPage::Setup, IDC_UPGRADE_MODE));
    StartUpgrade("sn");
    ASSERT_TRUE(
        WaitUntil([&] { return ActivePage() == 2 && Shown(WizardPage::Burn, IDC_BURN_SUCCESS); },
                  JOB_TIMEOUT_MS));
    for (const FixedText& expected : WizardFixedTexts()) {
        EXPECT_TRUE(Shows(expected)) << expected.text;
    }
}

}  // namespace
}  // namespace stb::test
