// A file system in front of the native one that records every operation and can make one of
// them fail, so that a test can walk a run's failures one by one, with one track in flight or
// many.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../../platform/file_system.h"

enum class EOp { open, read, write, setLength, close, findFiles, findNext };

enum class EFault {
    none,
    error,         // the operation fails with a system error and does nothing
    shortRead,     // fewer bytes than asked, without an error
    shortWrite,    // half the bytes really written, the short count reported without an error
    failingClose,  // the handle really released, an error reported
};

const char* OpName(EOp eOp) noexcept;
const char* FaultName(EFault eFault) noexcept;
// The ways in which an operation of this kind can fail.
std::vector<EFault> FaultsFor(EOp eOp);

// Where an operation stands, whatever order operations in flight take: its kind, the file or
// folder it works on, which opening of that file (or search of that folder) it belongs to, and
// which of the operations of its kind within that opening it is (each counted from 1).
struct SOpPlace {
    EOp m_eOp = EOp::open;
    std::string m_strPath;
    std::size_t m_nOpening = 0;
    std::size_t m_nNth = 0;
    bool operator==(const SOpPlace&) const = default;
};

struct SOpRecord {
    SOpPlace m_place;
    bool m_bUnwinding;              // it ran while a failure was already on its way out
    std::size_t m_nMessagesBefore;  // messages shown before it
    bool m_bSucceeded = true;
};

class CFaultFileSystem final : public CFileSystem {
public:
    // Fails the operation at place in the way eFault (EFault::none fails nothing). A write that
    // fails for want of room fails again at every later write through that file's later
    // openings too, as a full disk stays full. pMessages, when given, is the message log whose
    // size each record notes. nConcurrency is what the file system offers the run; with more
    // than one, every operation first waits a random moment up to nJitterMicros, so that
    // operations in flight overtake each other.
    explicit CFaultFileSystem(SOpPlace place = {}, EFault eFault = EFault::none,
                              const std::vector<std::string>* pMessages = nullptr,
                              std::size_t nConcurrency = 1, int nJitterMicros = 0,
                              unsigned nSeed = 1);

    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override;
    SysError ReadAt(NativeHandle hFile, std::uint64_t nPosition, void* pBuffer, std::size_t nCount,
                    std::size_t* pnRead) noexcept override;
    SysError WriteAt(NativeHandle hFile, std::uint64_t nPosition, const void* pBuffer,
                     std::size_t nCount, std::size_t* pnWritten) noexcept override;
    SysError SetLength(NativeHandle hFile, std::uint64_t nLength) noexcept override;
    SysError Close(NativeHandle hFile) noexcept override;
    std::unique_ptr<CDirSearch> FindFiles(const std::string& strDir, const std::string& strPattern,
                                          EReach eReach, SysError* pError) override;
    std::size_t Concurrency() const noexcept override { return m_nConcurrency; }
    CFileException::ECause CauseOf(SysError nError) const noexcept override;
    std::string ErrorText(SysError nError) const override;

    // Fails the operation at place in the way eFault too.
    void AddFault(SOpPlace place, EFault eFault);

    // Called as each operation begins, before it reaches the native file system.
    void SetOnOp(std::function<void(const SOpRecord&)> onOp) { m_onOp = std::move(onOp); }

    // In the order they began (with many in flight, one order of many).
    std::vector<SOpRecord> Ops() const;

    // An operation begun: where it stands in the record, and the fault to inflict on it.
    struct SBegun {
        std::size_t m_nIndex;
        EFault m_eFault;
    };
    // Records an operation (waiting its random moment first); the searches' own steps come here
    // too, numbered by the search.
    SBegun Begin(const SOpPlace& place);
    void MarkFailed(std::size_t nIndex) noexcept;

private:
    // The next operation of this kind on an open file.
    SOpPlace PlaceOn(EOp eOp, NativeHandle hFile);
    void Jitter();

    std::vector<std::pair<SOpPlace, EFault>> m_faults;
    const std::vector<std::string>* m_pMessages;
    const std::size_t m_nConcurrency;
    const int m_nJitterMicros;
    mutable std::mutex m_mutex;
    std::mt19937 m_random;
    std::vector<SOpRecord> m_ops;
    std::function<void(const SOpRecord&)> m_onOp;
    struct SOpening {
        std::string m_strPath;
        std::size_t m_nOpening;
        std::map<EOp, std::size_t> m_counts;
    };
    std::map<NativeHandle, SOpening> m_open;
    std::map<std::pair<EOp, std::string>, std::size_t> m_openings;  // per kind of opening
    std::map<std::string, EFault> m_fullFor;  // files whose write failed for want of room
};
