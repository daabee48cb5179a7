// wizard_cancel_probe IMAGE DEVICE: the program's own start-up (CWizardApp::InitInstance) with
// a scripted person who chooses the image and the port, presses Next and, once the download is
// under way, Cancel. Prints "cancel" just before the click, so that a test can time the end.
#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "tests/ui/wizard_fixture.h"
#include "ui/qt/wizard_app.h"
#include "ui/wizard/wizard_texts.h"

namespace {

// Plays a person at the wizard from a repeating timer while InitInstance runs the program. The
// script moves from Choose to Download to Done, and each tick does at most one step, depending on
// what the sheet shows. The timer has to be started before InitInstance, because the code after
// that call runs only when the wizard has ended.
constexpr int STEP_MS = 5;

}  // namespace

int main(int argc, char** argv) {
    // Keeps the file dialog a Qt widget, which Person can find as the active modal widget and fill
    // in.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(stb::APPLICATION_TITLE));
    if (argc != 3) {
        std::fprintf(stderr, "usage: wizard_cancel_probe IMAGE DEVICE\n");
        return 2;
    }
    const std::string image = argv[1];
    const std::string device = argv[2];
    stb::CWizardApp wizard;
    stb::test::Person person;
    enum class Step { Choose, Download, Done } step = Step::Choose;
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        auto* sheet = dynamic_cast<stb::WizardSheet*>(wizard.mainWindow());
        // Ticks that come before the sheet is up do nothing.
        if (sheet == nullptr || !sheet->isVisible()) {
            return;
        }
        auto control = [&](stb::WizardPage page, int id) {
            return sheet->Page(static_cast<int>(page))->Control(id);
        };
        if (step == Step::Choose) {
            // Queued before the click, since the click opens a modal dialog and returns only after
            // Person has closed it.
            person.WillChooseFile(image);
            QTest::mouseClick(control(stb::WizardPage::Setup, stb::IDC_BROWSE), Qt::LeftButton);
            auto* types = static_cast<QComboBox*>(
                control(stb::WizardPage::Setup, stb::IDC_UPGRADE_TYPE_LIST));
            types->setCurrentIndex(types->findText("maincode"));
            const auto& ports = sheet->setupPage().ports();
            for (std::size_t i = 0; i < ports.size(); ++i) {
                // An item's place in the list is its index in ports.
                if (ports[i].device == device) {
                    static_cast<QComboBox*>(control(stb::WizardPage::Setup, stb::IDC_PORT_LIST))
                        ->setCurrentIndex(static_cast<int>(i));
                }
            }
            QTest::mouseClick(sheet->Button(stb::WizardButton::Next), Qt::LeftButton);
            step = Step::Download;
        } else if (step == Step::Download &&
                   static_cast<QProgressBar*>(
                       control(stb::WizardPage::Transfer, stb::IDC_TRANSFER_BAR))
                           ->value() > 0) {
            std::printf("cancel\n");
            // Output to a pipe is buffered, so without the flush the reader would see the word too
            // late to time the end.
            std::fflush(stdout);
            // Set before the click, so a later tick cannot press Cancel again.
            step = Step::Done;
            QTest::mouseClick(sheet->Button(stb::WizardButton::Cancel), Qt::LeftButton);
        }
    });
    script.start(STEP_MS);
    wizard.InitInstance();
    return 0;
}
