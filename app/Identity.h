#pragma once
// How Kernlist names itself: shared by the code and the resource scripts, so each text is written once.

#define KERNLIST_NAME "Kernlist"
#define KERNLIST_VERSION_TEXT "1.0.0.0"
#define KERNLIST_VERSION_NUMBERS 1, 0, 0, 0
#define KERNLIST_DESCRIPTION "Lists the loaded NT kernel modules and running processes"
#define KERNLIST_COMPANY "The Kernlist authors"
#define KERNLIST_COPYRIGHT "Copyright (C) 2026 The Kernlist authors"
// The identification text: opens the report's first line and stands under the banner's title.
#define KERNLIST_IDENTIFICATION "Kernlist 1.0  -  " KERNLIST_COPYRIGHT
