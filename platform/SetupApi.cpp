/*
 * Loads setupapi.dll and looks up the four entry points that the class forwards to.
 */
#include "platform/SetupApi.h"

CSetupApi::CSetupApi() : m_library("setupapi.dll") {
    m_library.Bind("SetupGetInfPublishedNameW", m_published);
    m_library.Bind("SetupOpenInfFileW", m_open);
    m_library.Bind("SetupGetLineTextW", m_line);
    m_library.Bind("SetupCloseInfFile", m_close);
}
