// Placeholder until the text report lands.

#include "report/Report.h"

void SaveReport(const CListCtrl&, BOOL) {}
