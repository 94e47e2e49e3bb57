#include "pictures/png_module.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <stdexcept>

// The picture drawn with Qt's painter onto an image.
namespace pictures {

namespace {

QColor ColourOf(Colour colour) {
    return QColor(colour.red, colour.green, colour.blue, colour.alpha);
}

QFont FontOf(const Text &text) {
    QFont font(QString::fromLatin1(kPictureFontFamily));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(qRound(text.size));
    font.setBold(text.bold);
    return font;
}

struct Painter {
    QPainter &painter;

    void operator()(const Line &line) const {
        painter.setPen(QPen(ColourOf(line.colour), line.width));
        painter.drawLine(QPointF(line.from.x, line.from.y), QPointF(line.to.x, line.to.y));
    }
    void operator()(const Box &box) const {
        painter.setPen(box.outlineWidth > 0 ? QPen(ColourOf(box.outline), box.outlineWidth)
                                            : QPen(Qt::NoPen));
        painter.setBrush(ColourOf(box.fill));
        painter.drawRect(QRectF(QPointF(box.topLeft.x, box.topLeft.y),
                                QPointF(box.bottomRight.x, box.bottomRight.y)));
    }
    void operator()(const Dot &dot) const {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ColourOf(dot.fill));
        painter.drawEllipse(QPointF(dot.centre.x, dot.centre.y), dot.radius, dot.radius);
    }
    void operator()(const Text &text) const {
        const QString shown = QString::fromStdString(text.text);
        painter.setFont(FontOf(text));
        painter.setPen(ColourOf(text.colour));
        const double width = QFontMetricsF(painter.font()).horizontalAdvance(shown);
        const double shift = text.anchor == TextAnchor::start    ? 0
                             : text.anchor == TextAnchor::middle ? width / 2
                                                                 : width;
        painter.drawText(QPointF(text.at.x - shift, text.at.y), shown);
    }
};

// Qt draws text only with an application object. Where the program has
// none, one is made on the offscreen platform (no display needed) at the
// first picture and kept for the rest of the process: Qt aborts on a second
// application object, even after the first is gone, and a run may draw
// several pictures. Qt's own notes (such as on the runtime folder), which
// are not the program's output, are dropped while a picture is drawn.
class DrawingSession {
public:
    DrawingSession() : previousHandler_(qInstallMessageHandler(Ignore)) {
        if (QGuiApplication::instance() == nullptr) {
            // Never destroyed: the module is never unloaded (png_posix.cpp).
            new QGuiApplication(argumentCount_, arguments_);
        }
    }
    ~DrawingSession() { qInstallMessageHandler(previousHandler_); }
    DrawingSession(const DrawingSession &) = delete;
    DrawingSession &operator=(const DrawingSession &) = delete;

private:
    static void Ignore(QtMsgType, const QMessageLogContext &, const QString &) {}

    static inline char program_[] = "ostrel-speedtest-cli";
    static inline char platformOption_[] = "-platform";
    static inline char platform_[] = "offscreen";
    static inline char *arguments_[] = {program_, platformOption_, platform_, nullptr};
    static inline int argumentCount_ = 3;
    QtMessageHandler previousHandler_;
};

} // namespace

std::string QtPngOf(const Picture &picture) {
    const DrawingSession session;
    QImage image(qRound(picture.width * kPngScale), qRound(picture.height * kPngScale),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(ColourOf(picture.background));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(kPngScale, kPngScale);
        for (const Shape &shape : picture.shapes) {
            std::visit(Painter{painter}, shape);
        }
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        throw std::runtime_error("the picture could not be encoded as PNG");
    }
    const QByteArray bytes = buffer.data();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace pictures

extern "C" __attribute__((visibility("default"))) bool
OstrelPngOfPicture1(const pictures::Picture &picture, std::string &png, std::string &error) {
    try {
        png = pictures::QtPngOf(picture);
        return true;
    } catch (const std::exception &failure) {
        error = failure.what();
        return false;
    }
}
