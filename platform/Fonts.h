// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
#include <QFont>

namespace platform {

// Maps the Windows font names the window asks for to metric-compatible fonts.
void InstallFontSubstitutes();

// A font of the given family with a character height in pixels.
QFont PixelFont(const QString& family, int pixelHeight, bool bold = false);

} // namespace platform
