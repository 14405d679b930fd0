/*
 * Paints a 32-pixel icon: an antialiased disc of the given colour inside a one-pixel transparent
 * margin, with a bold white 20-pixel letter centred over it.
 */
#include "ui/tray_mark.h"

#include <QPainter>
#include <QPixmap>

namespace norvak::ui {

QIcon trayMark(const QColor& colour) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 30, 30);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(20);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, "N");
    return QIcon(pixmap);
}

}  // namespace norvak::ui
