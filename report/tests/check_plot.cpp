// Checks that a file written by --plot is a well-formed picture of the
// given size class: an SVG that Qt SVG renders, or a PNG that Qt decodes,
// with the test names in the SVG's text.
//   report_check_plot FILE [NAME...]
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: report_check_plot FILE [NAME...]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    if (file.fileName().endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(bytes);
        if (!renderer.isValid() || renderer.viewBoxF().isEmpty()) {
            std::fprintf(stderr, "%s is not a well-formed SVG picture\n", argv[1]);
            return 1;
        }
        for (int i = 2; i < argc; ++i) {
            if (!bytes.contains(QByteArray(">") + argv[i] + "</text>")) {
                std::fprintf(stderr, "%s does not name %s\n", argv[1], argv[i]);
                return 1;
            }
        }
    } else {
        QImage image;
        if (!image.loadFromData(bytes, "PNG") || image.width() < 100 || image.height() < 100) {
            std::fprintf(stderr, "%s is not a well-formed PNG picture\n", argv[1]);
            return 1;
        }
    }
    std::printf("%s is a well-formed picture\n", argv[1]);
    return 0;
}
