// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The registration switches at program entry: "/register" and "/adminoption"
// end the process before any window exists.
#include "app/ShellRegistration.h"

#include <QString>

// The road that the first command-line argument selects on this system.
RegistrationRoad RegistrationRoadFromCommandLine();

// Follows a registration road to its end and gives the process's exit status.
int RunRegistrationRoad(RegistrationRoad road);

// The process's last-resort report: a stop box captioned "Application Error".
// Without a display (no QApplication can show it) the text goes to stderr.
void ReportApplicationError(const QString& text);
