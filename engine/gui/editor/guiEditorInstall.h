// Start-up and shutdown of the GUI editor: what the tab book and tab page ask of it at design time.
#pragma once

void installGuiEditor();
void removeGuiEditor();
