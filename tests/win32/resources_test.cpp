// The resources as the executable carries them, read back byte by byte: the dialog template
// must be the one every shell lays out, and icon, picture and version what they must be.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "../../app/dialog_template.h"
#include "../../platform/win32/wide.h"
#include "version.h"

namespace {

constexpr WORD kRussian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);

// A resource of this program in Russian; empty when there is none.
std::string Resource(LPCSTR pszType, int nId, WORD nLanguage = kRussian) {
    const HRSRC hInfo = ::FindResourceExA(nullptr, pszType, MAKEINTRESOURCEA(nId), nLanguage);
    if (hInfo == nullptr) return {};
    const HGLOBAL hData = ::LoadResource(nullptr, hInfo);
    const auto* pData = static_cast<const char*>(::LockResource(hData));
    return pData != nullptr ? std::string(pData, ::SizeofResource(nullptr, hInfo)) : "";
}

// Reads a resource's fields in order, as the dialog manager does.
class CReader {
public:
    explicit CReader(std::string strData) : m_strData(std::move(strData)) {}

    template <typename T>
    T Get() {
        T value{};
        if (m_nAt + sizeof(T) > m_strData.size()) throw std::out_of_range("past the resource");
        std::memcpy(&value, m_strData.data() + m_nAt, sizeof(T));
        m_nAt += sizeof(T);
        return value;
    }
    // A zero-terminated UTF-16 string, as UTF-8.
    std::string String() {
        std::wstring strText;
        while (const auto c = Get<wchar_t>()) strText += c;
        return WideToUtf8(strText);
    }
    // A name or an ordinal: "#n" for an ordinal.
    std::string NameOrOrdinal() {
        if (Peek() == 0xFFFF) {
            Get<WORD>();
            return "#" + std::to_string(Get<WORD>());
        }
        return String();
    }
    void AlignToDword() { m_nAt = (m_nAt + 3) & ~std::size_t{3}; }

private:
    WORD Peek() {
        const std::size_t nAt = m_nAt;
        const WORD n = Get<WORD>();
        m_nAt = nAt;
        return n;
    }
    std::string m_strData;
    std::size_t m_nAt = 0;
};

CDialogRect GetRect(CReader& in) {
    CDialogRect rect;
    rect.x = in.Get<short>();
    rect.y = in.Get<short>();
    rect.cx = in.Get<short>();
    rect.cy = in.Get<short>();
    return rect;
}

}  // namespace

TEST(Resources, TheDialogTemplateIsTheSharedOneToTheByte) {
    const CDialogTemplate& dlg = MainDialogTemplate();
    const std::string strData = Resource(RT_DIALOG, dlg.nId);
    ASSERT_FALSE(strData.empty()) << "no Russian dialog " << dlg.nId;
    CReader in(strData);
    EXPECT_EQ(in.Get<WORD>(), 1);       // version of the extended template
    EXPECT_EQ(in.Get<WORD>(), 0xFFFF);  // its signature
    EXPECT_EQ(in.Get<DWORD>(), 0u);     // help id
    EXPECT_EQ(in.Get<DWORD>(), dlg.dwExStyle);
    EXPECT_EQ(in.Get<DWORD>(), dlg.dwStyle);
    const WORD nControls = in.Get<WORD>();
    EXPECT_EQ(GetRect(in), dlg.rect);
    EXPECT_EQ(in.NameOrOrdinal(), "");  // no menu
    EXPECT_EQ(in.NameOrOrdinal(), "");  // the standard dialog class
    EXPECT_EQ(in.String(), dlg.strCaption);
    EXPECT_EQ(in.Get<WORD>(), dlg.nFontPoints);
    EXPECT_EQ(in.Get<WORD>(), FW_NORMAL);
    EXPECT_EQ(in.Get<BYTE>(), 0);  // upright
    EXPECT_EQ(in.Get<BYTE>(), DEFAULT_CHARSET);
    EXPECT_EQ(in.String(), dlg.strFontFace);

    ASSERT_EQ(nControls, dlg.controls.size());
    for (const CControlTemplate& control : dlg.controls) {
        in.AlignToDword();
        EXPECT_EQ(in.Get<DWORD>(), 0u) << control.nId;  // help id
        EXPECT_EQ(in.Get<DWORD>(), 0u) << control.nId;  // extended style
        EXPECT_EQ(in.Get<DWORD>(), control.dwStyle) << control.nId;
        EXPECT_EQ(GetRect(in), control.rect) << control.nId;
        EXPECT_EQ(static_cast<int>(in.Get<DWORD>()), control.nId);
        const bool bButton = control.eKind == EControlKind::defPushButton ||
                             control.eKind == EControlKind::pushButton;
        EXPECT_EQ(in.NameOrOrdinal(), bButton ? "#128" : "#130") << control.nId;  // the class
        const std::string strText = in.NameOrOrdinal();
        if (control.eKind == EControlKind::bitmapStatic)
            EXPECT_EQ(strText, "#" + std::to_string(control.nImageId));
        else
            EXPECT_EQ(strText, control.strText);
        EXPECT_EQ(in.Get<WORD>(), 0) << control.nId;  // no creation data
    }
}

TEST(Resources, IconPictureAndVersionAreWhatTheProgramShows) {
    // The icon group: 32x32 and 16x16 with 16 colours, 16x16 with 256.
    CReader icons(Resource(RT_GROUP_ICON, IDR_MAINFRAME));
    EXPECT_EQ(icons.Get<WORD>(), 0);
    EXPECT_EQ(icons.Get<WORD>(), 1);
    ASSERT_EQ(icons.Get<WORD>(), 3);
    const struct { int nSize, nBits; } kImages[] = {{32, 4}, {16, 4}, {16, 8}};
    for (const auto& image : kImages) {
        EXPECT_EQ(icons.Get<BYTE>(), image.nSize);
        EXPECT_EQ(icons.Get<BYTE>(), image.nSize);
        icons.Get<BYTE>();  // colour count
        icons.Get<BYTE>();
        EXPECT_EQ(icons.Get<WORD>(), 1);  // planes
        EXPECT_EQ(icons.Get<WORD>(), image.nBits);
        icons.Get<DWORD>();  // size
        icons.Get<WORD>();   // the image's id
    }
    EXPECT_NE(::LoadIconA(::GetModuleHandleW(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME)), nullptr);

    // The picture: 183x74, 8 bits a pixel, uncompressed.
    CReader picture(Resource(RT_BITMAP, IDB_LOGO));
    const auto header = picture.Get<BITMAPINFOHEADER>();
    EXPECT_EQ(header.biWidth, 183);
    EXPECT_EQ(header.biHeight, 74);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));

    // The project's version, an application.
    const std::string strVersion =
        Resource(RT_VERSION, 1, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    const DWORD nSignature = VS_FFI_SIGNATURE;
    const std::size_t nAt =
        strVersion.find(std::string(reinterpret_cast<const char*>(&nSignature), 4));
    ASSERT_NE(nAt, std::string::npos);
    VS_FIXEDFILEINFO info{};
    ASSERT_LE(nAt + sizeof info, strVersion.size());
    std::memcpy(&info, strVersion.data() + nAt, sizeof info);
    const unsigned kNumbers[] = {ZT_VERSION_NUMBERS};
    EXPECT_EQ(info.dwFileVersionMS, kNumbers[0] << 16 | kNumbers[1]);
    EXPECT_EQ(info.dwFileVersionLS, kNumbers[2] << 16 | kNumbers[3]);
    EXPECT_EQ(info.dwProductVersionMS, info.dwFileVersionMS);
    EXPECT_EQ(info.dwProductVersionLS, info.dwFileVersionLS);
    EXPECT_EQ(info.dwFileType, static_cast<DWORD>(VFT_APP));
}

namespace {

// The application manifest of a program file, read as data without running it.
std::string ManifestOf(const wchar_t* pszProgram) {
    const HMODULE hModule = ::LoadLibraryExW(
        pszProgram, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (hModule == nullptr) return {};
    std::string strText;
    if (const HRSRC hInfo =
            ::FindResourceA(hModule, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST)) {
        const auto* pData =
            static_cast<const char*>(::LockResource(::LoadResource(hModule, hInfo)));
        if (pData != nullptr) strText.assign(pData, ::SizeofResource(hModule, hInfo));
    }
    ::FreeLibrary(hModule);
    return strText;
}

// The text with every run of white space made one blank.
std::string Squeezed(const std::string& strText) {
    std::string strOut;
    for (const char c : strText) {
        const bool bSpace = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (!bSpace)
            strOut += c;
        else if (!strOut.empty() && strOut.back() != ' ')
            strOut += ' ';
    }
    return strOut;
}

}  // namespace

TEST(Resources, BothProgramsCarryTheApplicationManifest) {
    const char* const kMust[] = {
        R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
        R"(<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>)",  // 7
        R"(<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>)",  // 8
        R"(<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>)",  // 8.1
        R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",  // 10 and 11
        R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)",
        R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
        R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, System</dpiAwareness>)",
        R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df")",
    };
    for (const wchar_t* pszProgram : {L"" ZT_PROGRAM_PATH, L"" ZT_CLI_PATH}) {
        const std::string strManifest = Squeezed(ManifestOf(pszProgram));
        ASSERT_FALSE(strManifest.empty()) << WideToUtf8(pszProgram);
        for (const char* pszMust : kMust)
            EXPECT_NE(strManifest.find(pszMust), std::string::npos)
                << WideToUtf8(pszProgram) << " lacks " << pszMust;
    }
}

TEST(Resources, TheSystemActsOnTheManifest) {
    // This test program carries the window program's resources, manifest and all: the loader
    // has acted on it if the controls come from the side-by-side store in version 6 (their
    // version resource is not to be trusted: Wine's says 5.81) and the process is aware of
    // the display's DPI.
    const HMODULE hControls = ::LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(hControls, nullptr);
    wchar_t szPath[MAX_PATH] = {};
    ::GetModuleFileNameW(hControls, szPath, MAX_PATH);
    ::FreeLibrary(hControls);
    std::string strPath = WideToUtf8(szPath);
    for (char& c : strPath) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(strPath.find("\\winsxs\\"), std::string::npos) << strPath;
    EXPECT_NE(strPath.find("common-controls_6595b64144ccf1df_6.0."), std::string::npos) << strPath;
    EXPECT_NE(::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_UNAWARE);
}
