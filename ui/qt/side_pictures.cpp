// Drawing of the side pictures. All three share a background and a receiver box so that the
// pages read as one sequence; each adds the motif of its stage.
#include "ui/qt/side_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ui/wizard/wizard_texts.h"

namespace stb {
namespace {

const QColor SKY_TOP(18, 44, 94);
const QColor SKY_BOTTOM(60, 120, 190);
const QColor BOX_BODY(46, 50, 58);
const QColor BOX_FRONT(70, 76, 88);
const QColor LED_GREEN(80, 230, 120);
const QColor LED_RED(230, 80, 60);
const QColor CABLE(230, 230, 235);
const QColor DATA(255, 214, 90);
const QColor CHIP(30, 30, 34);
const QColor PIN(200, 200, 210);

void DrawBackground(QPainter& painter) {
    QLinearGradient sky(0, 0, 0, SIDE_PICTURE_HEIGHT);
    sky.setColorAt(0, SKY_TOP);
    sky.setColorAt(1, SKY_BOTTOM);
    painter.fillRect(0, 0, SIDE_PICTURE_WIDTH, SIDE_PICTURE_HEIGHT, sky);
    // A faint dish in the upper corner: the receiver's satellite side.
    painter.setPen(QPen(QColor(255, 255, 255, 60), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRect(70, -60, 150, 150), 200 * 16, 90 * 16);
    painter.drawLine(110, 40, 140, 10);
}

// The receiver, its front panel and its status light.
void DrawReceiver(QPainter& painter, int top, const QColor& led) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(BOX_BODY);
    painter.drawRoundedRect(QRect(20, top, 121, 34), 5, 5);
    painter.setBrush(BOX_FRONT);
    painter.drawRoundedRect(QRect(24, top + 6, 113, 20), 3, 3);
    painter.setBrush(QColor(20, 24, 30));
    painter.drawRect(QRect(32, top + 11, 44, 10));  // display
    painter.setBrush(led);
    painter.drawEllipse(QPoint(124, top + 16), 4, 4);
}

void DrawCable(QPainter& painter, int fromY, int toY) {
    QPainterPath path;
    path.moveTo(80, fromY);
    path.cubicTo(80, fromY + 40, 40, toY - 40, 40, toY);
    painter.setPen(QPen(CABLE, 4, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CABLE);
    painter.drawRect(QRect(30, toY, 20, 12));  // the plug
}

void DrawDocument(QPainter& painter) {
    const QRect page(85, 200, 52, 66);
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.setBrush(QColor(250, 250, 245));
    painter.drawRect(page);
    painter.setPen(QPen(QColor(120, 140, 170), 2));
    for (int line = 0; line < 5; ++line) {
        painter.drawLine(page.left() + 8, page.top() + 14 + line * 10, page.right() - 8,
                         page.top() + 14 + line * 10);
    }
}

void DrawDataStream(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(DATA);
    for (int row = 0; row < 6; ++row) {
        const int y = 150 + row * 22;
        for (int column = 0; column < 3; ++column) {
            painter.drawRect(QRect(52 + column * 22 + (row % 2) * 8, y, 10, 10));
        }
    }
    painter.setBrush(CABLE);
    QPolygon arrow;
    arrow << QPoint(60, 285) << QPoint(100, 285) << QPoint(80, 305);
    painter.drawPolygon(arrow);
}

void DrawFlashChip(QPainter& painter) {
    const QRect body(40, 170, 81, 81);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PIN);
    constexpr int PIN_COUNT = 6;
    for (int pin = 0; pin < PIN_COUNT; ++pin) {
        const int offset = body.top() + 8 + pin * 12;
        painter.drawRect(QRect(body.left() - 8, offset, 8, 5));
        painter.drawRect(QRect(body.right() + 1, offset, 8, 5));
    }
    painter.setBrush(CHIP);
    painter.drawRoundedRect(body, 4, 4);
    painter.setBrush(DATA);
    QPolygon bolt;
    bolt << QPoint(86, 180) << QPoint(62, 214) << QPoint(78, 214) << QPoint(70, 242)
         << QPoint(100, 202) << QPoint(84, 202) << QPoint(94, 180);
    painter.drawPolygon(bolt);
}

}  // namespace

QPixmap SidePicture(int resource, ReceiverLight light) {
    const auto lit = [light](const QColor& stage) {
        return light == ReceiverLight::Failed ? LED_RED : stage;
    };
    QPixmap picture(SIDE_PICTURE_WIDTH, SIDE_PICTURE_HEIGHT);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (resource) {
        case IDB_SETUP_PICTURE:
            DrawBackground(painter);
            DrawReceiver(painter, 80, LED_RED);
            DrawCable(painter, 114, 240);
            DrawDocument(painter);
            break;
        case IDB_TRANSFER_PICTURE:
            DrawBackground(painter);
            DrawReceiver(painter, 80, lit(DATA));
            DrawDataStream(painter);
            break;
        case IDB_BURN_PICTURE:
            DrawBackground(painter);
            DrawReceiver(painter, 80, lit(LED_GREEN));
            DrawFlashChip(painter);
            break;
        default:
            break;
    }
    return picture;
}

}  // namespace stb
