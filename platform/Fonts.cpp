// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/Fonts.h"

#include <QStringList>

namespace platform {

// Requests for these names fall back to the listed families, tried in that order, when the named
// font is not installed.
void InstallFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    QFont::insertSubstitutions(QStringLiteral("Arial Narrow"), {QStringLiteral("Liberation Sans Narrow")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

QFont PixelFont(const QString& family, int pixelHeight, bool bold)
{
    QFont font(family);
    // Sets the height in pixels, so it does not follow the screen's DPI the way a point size does.
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace platform
