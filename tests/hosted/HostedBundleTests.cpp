#include "HostedVst3.h"
#include "SanitizedBuild.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <elf.h>
#endif

#include <set>
#include <string>

// Reading the export table from the file is done for the Linux shared object here; the Windows
// module's PE export directory is read by tests/windows/check_module.py.
#if JUCE_LINUX
namespace
{
/** The names of the symbols that the shared object's dynamic symbol table defines and exports. */
std::set<std::string> exportedSymbols (const juce::File& sharedObject)
{
    juce::MemoryBlock image;

    if (! sharedObject.loadFileAsData (image) || image.getSize() < sizeof (Elf64_Ehdr))
        return {};

    const auto* bytes = static_cast<const char*> (image.getData());
    const auto* header = reinterpret_cast<const Elf64_Ehdr*> (bytes);

    if (std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64)
        return {};

    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (bytes + header->e_shoff);
    std::set<std::string> names;

    for (int i = 0; i < header->e_shnum; ++i)
    {
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;

        const auto* symbols = reinterpret_cast<const Elf64_Sym*> (bytes + sections[i].sh_offset);
        const auto* strings = bytes + sections[sections[i].sh_link].sh_offset;

        for (size_t s = 0; s < sections[i].sh_size / sizeof (Elf64_Sym); ++s)
        {
            const auto& symbol = symbols[s];
            const auto binding = ELF64_ST_BIND (symbol.st_info);

            if (symbol.st_shndx != SHN_UNDEF && ELF64_ST_VISIBILITY (symbol.st_other) == STV_DEFAULT && (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE))
                names.insert (strings + symbol.st_name);
        }
    }

    return names;
}

/** Instantiations of the C++ standard library's templates keep the library's default
    visibility wherever they are compiled; they are not the module's own. Recognised from the
    mangled name: an entity (or its vtable, typeinfo, typeinfo name or guard variable) in std:: or
    __gnu_cxx::, including locals of their functions.
*/
bool isStandardLibrarySymbol (std::string name)
{
    if (name.rfind ("_Z", 0) != 0)
        return false;

    name.erase (0, 2);

    for (const auto* special : { "TV", "TI", "TS", "GV" })
        if (name.rfind (special, 0) == 0)
            name.erase (0, 2);

    if (name.rfind ("Z", 0) == 0)
        name.erase (0, 1);

    if (name.rfind ("N", 0) == 0)
        name.erase (0, 1);

    while (! name.empty() && (name[0] == 'K' || name[0] == 'V' || name[0] == 'r'))
        name.erase (0, 1);

    return name.rfind ("St", 0) == 0 || name.rfind ("9__gnu_cxx", 0) == 0;
}
} // namespace
#endif

//==============================================================================
TEST (HostedBundle, IsAVst3BundleWithThisSystemsModuleInside)
{
    const auto bundle = hostedBundleFolder();
    EXPECT_EQ (bundle.getFileName(), "Nordwisp.vst3");
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    const auto module = hostedModuleFile();
    EXPECT_EQ (module.getRelativePathFrom (bundle).replaceCharacter ('\\', '/'), hostedModuleRelativePath());
    ASSERT_TRUE (module.existsAsFile()) << module.getFullPathName();

    juce::Array<juce::File> contents;
    bundle.findChildFiles (contents, juce::File::findFiles, true);
    EXPECT_EQ (contents, juce::Array<juce::File> { module });
}

TEST (HostedBundle, LoadsAndRunsTheSetUpEntryPointOfThisSystem)
{
    HostedVst3Module module;
    ASSERT_TRUE (module.isLoaded()) << module.loadError;
    EXPECT_TRUE (module.entered);
    EXPECT_NE (module.factory, nullptr);

    for (const auto& entryPoint : hostedEntryPoints())
        EXPECT_NE (module.getFunction (entryPoint.c_str()), nullptr) << entryPoint;

    // A module built for the other system's loader would show that system's entry points.
    for (const auto& entryPoint : hostedForeignEntryPoints())
        EXPECT_EQ (module.getFunction (entryPoint.c_str()), nullptr) << entryPoint;
}

#if JUCE_LINUX
TEST (HostedBundle, ExportsTheThreeLinuxEntryPointsAndNothingElseOfItsOwn)
{
    if (sanitizedBuild)
        GTEST_SKIP() << "a sanitizer's runtime exports type information of its own from the module";

    const auto exported = exportedSymbols (hostedModuleFile());
    ASSERT_FALSE (exported.empty());

    std::set<std::string> own;

    for (const auto& name : exported)
        if (! isStandardLibrarySymbol (name))
            own.insert (name);

    EXPECT_EQ (own, hostedEntryPoints());
}

TEST (HostedBundle, StandardLibraryRecognitionCoversTheManglingsThatOccur)
{
    struct Case
    {
        const char* mangled;
        bool standard;
    };

    const Case cases[] {
        { "_ZNSt6vectorIiSaIiEE17_M_realloc_insertIJiEEEvN9__gnu_cxx17__normal_iteratorIPiS1_EEDpOT_", true },
        { "_ZSt19piecewise_construct", true },
        { "_ZTISt16_Sp_counted_baseILN9__gnu_cxx12_Lock_policyE2EE", true },
        { "_ZTVSt18codecvt_utf8_utf16IDsLm1114111ELSt12codecvt_mode0EE", true },
        { "_ZZNSt19_Sp_make_shared_tag5_S_tiEvE5__tag", true },
        { "_ZNKSt5ctypeIcE8do_widenEc", true },
        { "_ZN10BinaryData12Nordwisp_svgE", false },
        { "_ZN4juce6StringC1EPKc", false },
        { "GetPluginFactory", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isStandardLibrarySymbol (c.mangled), c.standard) << c.mangled;
}
#endif
