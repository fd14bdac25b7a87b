// The gallery of the widget layer: every input control and three selection
// panels on one form. With --screenshot FILE the form is rendered offscreen
// into a PNG file instead of being shown.
#include "GalleryForm.h"

#include "platform/vcl/Application.h"

#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const char* screenshot = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc)
            screenshot = argv[++i];
        else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: vclgallery [--screenshot FILE.png]\n");
            return 0;
        }
    if (screenshot)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    try {
        auto* form = qv::CreateForm<qv::TfrmGallery>(nullptr);
        form->TranslateOnce();
        form->Show();
        if (screenshot) {
            qv::Application()->ProcessMessages();
            if (!form->Widget()->grab().save(QString::fromLocal8Bit(screenshot), "PNG")) {
                std::fprintf(stderr, "vclgallery: cannot write %s\n", screenshot);
                return 1;
            }
            std::printf("%s\n", screenshot);
            delete form;
            return 0;
        }
        form->OnClose = [](QObject*, qv::TCloseAction& action) {
            action = qv::caFree;
            QApplication::quit();
        };
        return app.exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vclgallery: %s\n", error.what());
        return 1;
    }
}
