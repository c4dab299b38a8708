/*
 * Runs the host's save dialog on the stored settings and returns its result unchanged.
 */
#include "framework/FileDialog.h"

#include "framework/Afx.h"
#include "platform/Host.h"

int CFileDialog::DoModal() {
    return TheHost().GetSaveFileNameA(AfxGetOwnerWindow(), m_strDefExt, m_strFileName, m_dwFlags, m_strFilter,
                                      m_strPathName, m_nFilterIndex);
}
