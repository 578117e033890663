// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The pictures of the window's big buttons, drawn in code so that they look the
// same under every style and scale.
#include <QIcon>

namespace pictures {

QIcon Split(); // a file cut in two
QIcon Join();  // pieces coming together
QIcon Copy();  // two sheets, one over the other

} // namespace pictures
