/*
 * Turns raw return addresses into readable stack lines and builds the report of a failed real-time
 * check from them. describeViolations() passes each frame to describeFrame(), which finds the
 * module with dladdr, then looks for the function in symbols read from the module's file. If that
 * finds nothing it falls back to dladdr's own name, and last to a bare offset. The symbols are
 * cached per path without a lock, and the work reads files and allocates, so call it from one
 * thread at a time and outside the code being watched.
 */
#include "tests/hosted/CallStackText.h"

#include <algorithm>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace bw::test
{
namespace
{
struct FunctionSymbol
{
    // `start` is the raw symbol value: relative to the load base in a shared object, absolute in
    // an ET_EXEC file. `size` may be 0.
    uint64_t start, size;
    std::string name;
};

// The functions of one ELF file, sorted by address, from .symtab when the file has one (release
// builds keep it: the plug-ins are not stripped) and from .dynsym otherwise.
struct ModuleSymbols
{
    bool absoluteAddresses = false; // ET_EXEC: symbol values are load addresses
    std::vector<FunctionSymbol> functions;

    explicit ModuleSymbols (const char* path)
    {
        std::ifstream in (path, std::ios::binary);
        const std::string image ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        // A file that can't be read, or isn't 64-bit ELF, leaves `functions` empty; find() then
        // returns null and describeFrame() uses its fallbacks.
        if (image.size() < sizeof (Elf64_Ehdr) || std::memcmp (image.data(), ELFMAG, SELFMAG) != 0 ||
            image[EI_CLASS] != ELFCLASS64)
            return;
        Elf64_Ehdr header;
        std::memcpy (&header, image.data(), sizeof (header));
        absoluteAddresses = header.e_type == ET_EXEC;
        if (header.e_shoff == 0 || header.e_shoff + (uint64_t) header.e_shnum * sizeof (Elf64_Shdr) > image.size())
            return;
        std::vector<Elf64_Shdr> sections (header.e_shnum);
        std::memcpy (sections.data(), image.data() + header.e_shoff, header.e_shnum * sizeof (Elf64_Shdr));
        // The order matters: .dynsym is read only if .symtab gave no functions. A symbol table's
        // sh_link is the index of its string table, so it is checked against the section count
        // before use.
        for (const auto wanted : { SHT_SYMTAB, SHT_DYNSYM })
        {
            for (const auto& section : sections)
                if (section.sh_type == (Elf64_Word) wanted && section.sh_link < sections.size())
                    read (image, section, sections[section.sh_link]);
            if (! functions.empty())
                break;
        }
        // find() does a binary search and relies on this order.
        std::sort (functions.begin(), functions.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    }

    void read (const std::string& image, const Elf64_Shdr& table, const Elf64_Shdr& strings)
    {
        if (table.sh_offset + table.sh_size > image.size() || strings.sh_offset + strings.sh_size > image.size())
            return;
        for (uint64_t at = table.sh_offset; at + sizeof (Elf64_Sym) <= table.sh_offset + table.sh_size;
             at += sizeof (Elf64_Sym))
        {
            Elf64_Sym symbol;
            std::memcpy (&symbol, image.data() + at, sizeof (symbol));
            // A value of 0 marks a function imported from another module, which has no address
            // here.
            if (ELF64_ST_TYPE (symbol.st_info) != STT_FUNC || symbol.st_value == 0 || symbol.st_name >= strings.sh_size)
                continue;
            const char* name = image.data() + strings.sh_offset + symbol.st_name;
            // strnlen stops at the end of the string table, even if the last name has no
            // terminator.
            functions.push_back ({ symbol.st_value, symbol.st_size,
                                   std::string (name, strnlen (name, strings.sh_size - symbol.st_name)) });
        }
    }

    const FunctionSymbol* find (uint64_t address) const
    {
        // Finds the first function that starts after the address, then steps back one. With
        // functions at 0x100 (size 0x20) and 0x200, 0x11f gives the first, while 0x150 lies in the
        // gap and gives null.
        auto it = std::upper_bound (functions.begin(), functions.end(), address,
                                    [] (uint64_t a, const FunctionSymbol& f) { return a < f.start; });
        if (it == functions.begin())
            return nullptr;
        --it;
        // A symbol of size 0 still matches its own start address.
        return address < it->start + std::max<uint64_t> (it->size, 1) ? &*it : nullptr;
    }
};

const ModuleSymbols& symbolsOf (const char* path)
{
    static std::map<std::string, std::unique_ptr<ModuleSymbols>> cache;
    // A failed read is cached too, as an empty table, so each path is opened once. The returned
    // reference stays valid because entries are never removed.
    auto& entry = cache[path];
    if (entry == nullptr)
        entry = std::make_unique<ModuleSymbols> (path);
    return *entry;
}

std::string demangle (const std::string& name)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. Plain C names
    // don't demangle and are kept as they are.
    std::unique_ptr<char, void (*) (void*)> text (abi::__cxa_demangle (name.c_str(), nullptr, nullptr, &status),
                                                  std::free);
    std::string result = status == 0 && text != nullptr ? std::string (text.get()) : name;
    constexpr size_t kMaxLength = 200;
    if (result.size() > kMaxLength)
        result = result.substr (0, kMaxLength) + "...";
    return result;
}

std::string hex (uint64_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}
} // namespace

std::string describeFrame (void* returnAddress)
{
    Dl_info info{};
    if (dladdr (returnAddress, &info) == 0 || info.dli_fname == nullptr)
        return hex ((uint64_t) returnAddress) + " (unknown module)";

    const char* slash = std::strrchr (info.dli_fname, '/');
    const std::string module = slash != nullptr ? slash + 1 : info.dli_fname;
    const auto& symbols = symbolsOf (info.dli_fname);
    // A return address points after its call: look up the call instruction's byte.
    const uint64_t address = (uint64_t) returnAddress - 1;
    // Brings the address into the same terms as the symbol values. With base 0x7f0000000000,
    // return address 0x7f0000001235 becomes 0x1234; in a function starting at 0x1200 that prints
    // as +0x34, one less than the return address itself would give.
    const uint64_t inModule = symbols.absoluteAddresses ? address : address - (uint64_t) info.dli_fbase;
    if (const auto* function = symbols.find (inModule))
        return demangle (function->name) + " +" + hex (inModule - function->start) + " (" + module + ")";
    // dladdr sees only dynamic symbols, so this helps mainly when the file's own tables could not
    // be read.
    if (info.dli_sname != nullptr)
        return demangle (info.dli_sname) + " +" + hex (address - (uint64_t) info.dli_saddr) + " (" + module + ")";
    return module + "+" + hex (inModule);
}

std::string describeViolations (const std::vector<RealtimeEvent>& events, size_t total, int framesPerEvent)
{
    std::ostringstream out;
    // `total` is passed separately because repeats are folded into an event's count: one event
    // with a count of 5 is five violations from one place.
    out << total << " real-time violation(s) inside the plug-in's process call, from " << events.size()
        << " place(s):\n";

    for (const auto& event : events)
    {
        out << "- " << violationName (event.kind) << ": " << event.function;
        if (event.bytes > 0)
            out << " (" << event.bytes << " bytes)";
        if (event.count > 1)
            out << ", " << event.count << " times";
        out << "\n";
        // Limited by both the frames captured and the caller's maximum, so unfilled entries are
        // not read.
        for (int i = 0; i < std::min (event.frameCount, framesPerEvent); ++i)
            out << "    #" << i << " " << describeFrame (event.frames[i]) << "\n";
    }
    return out.str();
}
} // namespace bw::test
