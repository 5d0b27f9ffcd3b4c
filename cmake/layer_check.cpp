// SPDX-License-Identifier: GPL-3.0-or-later
// The program each room's layer check links: the room's objects, taken whole, and
// the rooms it may use. It is never run; that it links is the check.
int main() { return 0; }
