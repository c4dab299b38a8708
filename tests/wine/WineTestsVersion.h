#pragma once
// The version resource of the Wine test program, shared by its resource script and the test that reads it.

#define WINE_TESTS_VERSION_NUMBERS 3, 1, 4, 159
#define WINE_TESTS_VERSION_TEXT "3.1.4.159"
#define WINE_TESTS_DESCRIPTION "Kernlist tests on the real host"
#define WINE_TESTS_COMPANY "The Kernlist authors"
