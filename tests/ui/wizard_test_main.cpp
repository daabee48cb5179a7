// The wizard tests' entry: one QApplication on the offscreen platform for every test, and a
// simulator registry of the program's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/support/private_registry.h"
#include "ui/wizard/wizard_texts.h"

namespace {

// The offscreen platform's note that it cannot pass size hints on says nothing about the tests.
QtMessageHandler g_standardHandler = nullptr;

void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!text.contains(QStringLiteral("propagateSizeHints")) && g_standardHandler != nullptr) {
        g_standardHandler(type, context, text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const stb::test::PrivateRuntimeFolder runtime;
    g_standardHandler = qInstallMessageHandler(QuietMessages);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The widget file dialog, which the tests drive like a person.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(stb::APPLICATION_TITLE));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
