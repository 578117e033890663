// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// Draws the window's three pages side by side into one PNG, each page grabbed
// by Qt itself, for README's picture and for comparing a change pixel by pixel.
#include "app/MainWindow.h"
#include "platform/CommandLine.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTabWidget>
#include <QTest>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        qWarning("usage: %s OUTPUT.png", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    platform::InstallFontSubstitutes();
    platform::SetCommandLine({QStringLiteral("parcelon")});
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    auto* tabs = window.findChild<QTabWidget*>();
    QImage sheet(window.width() * tabs->count(), window.height(), QImage::Format_RGB32);
    QPainter painter(&sheet);
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        QApplication::processEvents();
        painter.drawPixmap(page * window.width(), 0, window.grab());
    }
    painter.end();
    return sheet.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
