// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A batch: one module command (write, read, compare, packets-write, packets-read,
// clock-set, clock-get) for many modules at once. The coordinator here checks
// everything that can be checked before a frame is sent (the targets, the devices
// they name, the project, the files a read would write, the report file), asks its
// one question, then runs the batch library's run (batch/BatchRun.h: one LinkWorker
// per link, all in parallel, each serving the modules on its link one after the
// other). It shows progress, appends each target's
// report line the moment the target ends, and prints the table (or the report
// objects, --json) when all have ended.
//
// Exit status: 0 when every target succeeded, else the most severe status among them
// (4 differs over 3 no answer over 1 failed); 2 for a command line, targets file or
// report file that cannot be used (nothing is sent then).
//
// A command line that names one module without a batch option runs the same library
// as a batch of one (ModuleCommands.cpp) and says what came of it as the window would.
