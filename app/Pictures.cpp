// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "app/Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace pictures {

namespace {

// Ink is the pen for every outline and arrow, Paper the fill of each closed shape.
const QColor Ink(0, 90, 180);
const QColor Paper(225, 238, 255);

// Draws on a 32 × 32 grid, rendered sharp at twice that for dense screens.
QIcon Drawn(const std::function<void(QPainter&)>& draw)
{
    // Each icon holds a 32-pixel and a 64-pixel pixmap; the scale of 1 or 2 lets every drawing use
    // the same 32-unit coordinates, and QIcon picks the pixmap by the size asked for.
    QIcon icon;
    for (const int size : {32, 64}) {
        QPixmap pixmap(size, size);
        // Transparent first, so only the drawn shapes show over the button.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 32.0, size / 32.0);
        painter.setPen(QPen(Ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Paper);
        draw(painter);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A sheet with a folded corner.
void Sheet(QPainter& painter, const QRectF& r)
{
    // The outline cuts the top-right corner 5 units diagonally; the two lines after it draw the
    // fold's inner edges.
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - 5, r.top());
    path.lineTo(r.right(), r.top() + 5);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    painter.drawPath(path);
    painter.drawLine(QPointF(r.right() - 5, r.top()), QPointF(r.right() - 5, r.top() + 5));
    painter.drawLine(QPointF(r.right() - 5, r.top() + 5), QPointF(r.right(), r.top() + 5));
}

void Arrow(QPainter& painter, QPointF from, QPointF to)
{
    painter.drawLine(from, to);
    // back points from the tip toward the tail, 4 units long, and side is perpendicular at 0.8 of
    // that. From (0, 0) to (10, 0): back = (−4, 0), side = (0, −3.2), so the head strokes end at
    // (6, −3.2) and (6, 3.2).
    const QPointF back = (from - to) / std::hypot(from.x() - to.x(), from.y() - to.y()) * 4;
    const QPointF side(-back.y() * 0.8, back.x() * 0.8);
    painter.drawLine(to, to + back + side);
    painter.drawLine(to, to + back - side);
}

} // namespace

QIcon Split()
{
    return Drawn([](QPainter& p) {
        Sheet(p, {3, 3, 12, 26});
        Sheet(p, {18, 3, 11, 12});
        Sheet(p, {18, 17, 11, 12});
        // The thinner dashed pen is set only after the sheets, which keep the solid outline.
        p.setPen(QPen(Ink, 1.2, Qt::DashLine));
        p.drawLine(QPointF(16.5, 1), QPointF(16.5, 31));
    });
}

QIcon Join()
{
    return Drawn([](QPainter& p) {
        Sheet(p, {2, 3, 9, 11});
        Sheet(p, {2, 18, 9, 11});
        Sheet(p, {20, 4, 10, 24});
        Arrow(p, {11.5, 8.5}, {18, 13});
        Arrow(p, {11.5, 23.5}, {18, 19});
    });
}

QIcon Copy()
{
    return Drawn([](QPainter& p) {
        Sheet(p, {5, 3, 15, 19});
        // Drawn second, this sheet's fill covers the part of the first it overlaps.
        Sheet(p, {12, 10, 15, 19});
    });
}

} // namespace pictures
