// A file system that hands every operation to another one (the native one by default), for
// tests that change what one operation does and leave the rest real. It puts itself in place
// while it lives, and knows which path each open file was opened by.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "../../platform/file_system.h"

class CForwardingFileSystem : public CFileSystem {
public:
    CForwardingFileSystem() : m_pTarget(&NativeFileSystem()) { m_pPrevious = SetFileSystem(this); }
    CForwardingFileSystem(const CForwardingFileSystem&) = delete;
    CForwardingFileSystem& operator=(const CForwardingFileSystem&) = delete;
    ~CForwardingFileSystem() override { SetFileSystem(m_pPrevious); }

    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        const SysError nError = m_pTarget->OpenExisting(hFolder, strPath, eAccess, pOpened);
        if (nError == 0) {
            const std::lock_guard lock(m_mutex);
            m_paths[pOpened->hFile] = strPath;
        }
        return nError;
    }
    bool IsBusy(SysError nError) const noexcept override { return m_pTarget->IsBusy(nError); }
    SysError ReadAt(NativeHandle hFile, std::uint64_t nPosition, void* pBuffer, std::size_t nCount,
                    std::size_t* pnRead) noexcept override {
        return m_pTarget->ReadAt(hFile, nPosition, pBuffer, nCount, pnRead);
    }
    SysError WriteAt(NativeHandle hFile, std::uint64_t nPosition, const void* pBuffer,
                     std::size_t nCount, std::size_t* pnWritten) noexcept override {
        return m_pTarget->WriteAt(hFile, nPosition, pBuffer, nCount, pnWritten);
    }
    SysError SetLength(NativeHandle hFile, std::uint64_t nLength) noexcept override {
        return m_pTarget->SetLength(hFile, nLength);
    }
    SysError Close(NativeHandle hFile) noexcept override {
        {
            const std::lock_guard lock(m_mutex);
            m_paths.erase(hFile);
        }
        return m_pTarget->Close(hFile);
    }
    std::unique_ptr<CDirSearch> FindFiles(const std::string& strDir, const std::string& strPattern,
                                          EReach eReach, SysError* pError) override {
        return m_pTarget->FindFiles(strDir, strPattern, eReach, pError);
    }
    std::size_t Concurrency() const noexcept override { return m_pTarget->Concurrency(); }
    CFileException::ECause CauseOf(SysError nError) const noexcept override {
        return m_pTarget->CauseOf(nError);
    }
    std::string ErrorText(SysError nError) const override { return m_pTarget->ErrorText(nError); }
    std::string LinkTarget(const std::string& strPath) const override {
        return m_pTarget->LinkTarget(strPath);
    }

    // The path an open file was opened by; empty for a handle it does not know.
    std::string PathOf(NativeHandle hFile) const {
        const std::lock_guard lock(m_mutex);
        const auto it = m_paths.find(hFile);
        return it == m_paths.end() ? std::string() : it->second;
    }

private:
    mutable std::mutex m_mutex;
    std::map<NativeHandle, std::string> m_paths;
    CFileSystem* m_pTarget;
    CFileSystem* m_pPrevious;
};
