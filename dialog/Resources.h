// The program's resources: dialog templates 100 and 102, string 101 and
// icon 128. Registered once, before the first dialog is made.
#pragma once

void ZvLoadResources();
