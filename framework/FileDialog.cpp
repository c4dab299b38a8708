#include "framework/FileDialog.h"

#include "platform/Host.h"

int CFileDialog::DoModal() {
    return TheHost().GetSaveFileNameA(m_strDefExt, m_strFileName, m_dwFlags, m_strFilter, m_strPathName);
}
