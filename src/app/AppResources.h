#pragma once

// Registers the pictures and the user guide compiled into the program. Resources of a static
// library are not registered by themselves; call once before the first window is built.
void LoadAppResources();
