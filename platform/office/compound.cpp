/*
 * Turns the bytes of a compound file into a tree of entries in memory, and such a tree back into
 * bytes. Reading checks the signature, opens the container over the given bytes and walks the
 * storages recursively, copying the streams under one shared byte budget. Writing walks the tree
 * in the order of its children. Both set up libgsf first, which happens once per process, and
 * report a failure through their result and an error text.
 */
#include "platform/office/compound.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <cstring>
#include <mutex>

namespace orv::office {

namespace {

void initGsf() {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // A damaged file is reported by the caller's error; the library's own warnings stay quiet.
        g_log_set_handler("libgsf:msole", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
                          [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
}

// Takes over one GObject reference, without adding its own, and drops it at the end of the scope.
// Copying is barred because two owners would release the same reference twice. Null is allowed and
// releases nothing.
template <class T>
struct GObjectRef {
    T* p = nullptr;
    GObjectRef() = default;
    explicit GObjectRef(T* q) : p(q) {}
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    ~GObjectRef() {
        if (p) g_object_unref(p);
    }
};

// The root is read at depth 0, so storages down to 32 levels below it are read and the next level
// is refused. This bounds the recursion on a container with endless nesting.
constexpr int kMaxDepth = 32;

// The budget is passed by reference, so what one storage uses up is gone for its siblings too. On
// failure the tree is left half filled, and parseCompoundFile throws it away.
bool readChildren(GsfInfile* storage, CompoundEntry& into, std::uint64_t& budget, int depth, std::string& error) {
    if (depth > kMaxDepth) {
        error = "storages nested too deep";
        return false;
    }
    const int n = gsf_infile_num_children(storage);
    for (int i = 0; i < n; ++i) {
        GObjectRef<GsfInput> child(gsf_infile_child_by_index(storage, i));
        if (!child.p) {
            error = "an entry of the container cannot be opened";
            return false;
        }
        CompoundEntry entry;
        const char* name = gsf_input_name(child.p);
        entry.name = name ? name : "";
        // The object's type alone does not decide: an entry is a storage only when its child count
        // is not negative, so an empty storage, with count 0, stays a storage.
        if (GSF_IS_INFILE(child.p) && gsf_infile_num_children(GSF_INFILE(child.p)) >= 0) {
            entry.storage = true;
            if (GSF_IS_INFILE_MSOLE(child.p)) {
                std::array<std::uint8_t, 16> id{};
                // An id of all zeros is kept as "not set", the same as for the root.
                if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.p), id.data()) &&
                    id != std::array<std::uint8_t, 16>{})
                    entry.classId = id;
            }
            if (!readChildren(GSF_INFILE(child.p), entry, budget, depth + 1, error)) return false;
        } else {
            const gsf_off_t size = gsf_input_size(child.p);
            // Checked before the buffer is sized, so a false size in the directory cannot ask for
            // huge memory. For a file of 10,000 bytes the budget is 20,000: after a stream of
            // 12,000 bytes 8,000 are left, and one of 9,000 is refused.
            if (size < 0 || static_cast<std::uint64_t>(size) > budget) {
                error = "a stream claims more bytes than the file holds";
                return false;
            }
            budget -= static_cast<std::uint64_t>(size);
            entry.data.resize(static_cast<std::size_t>(size));
            if (size > 0 && !gsf_input_read(child.p, static_cast<size_t>(size),
                                            reinterpret_cast<guint8*>(entry.data.data()))) {
                error = "the stream \"" + entry.name + "\" cannot be read";
                return false;
            }
        }
        into.children.push_back(std::move(entry));
    }
    return true;
}

bool writeChildren(GsfOutfile* storage, const CompoundEntry& from, std::string& error) {
    for (const CompoundEntry& entry : from.children) {
        GsfOutput* child = gsf_outfile_new_child(storage, entry.name.c_str(), entry.storage);
        if (!child) {
            error = "the entry \"" + entry.name + "\" cannot be written";
            return false;
        }
        bool ok = true;
        if (entry.storage) {
            if (entry.classId && GSF_IS_OUTFILE_MSOLE(child))
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(child), entry.classId->data());
            ok = writeChildren(GSF_OUTFILE(child), entry, error);
        } else if (!entry.data.empty()) {
            ok = gsf_output_write(child, entry.data.size(), reinterpret_cast<const guint8*>(entry.data.data()));
            if (!ok) error = "the stream \"" + entry.name + "\" cannot be written";
        }
        // Runs after a failed write as well, so the child is closed and released on each path. The
        // write's error is looked at first and is the one reported.
        const bool closed = gsf_output_close(child);
        g_object_unref(child);
        if (!ok) return false;
        if (!closed) {
            error = "the entry \"" + entry.name + "\" cannot be closed";
            return false;
        }
    }
    return true;
}

}  // namespace

// Looks only at the root's own children and compares names byte for byte; the first match wins.
// The pointer leads into the children vector and is no longer valid once entries are added or
// removed there.
CompoundEntry* CompoundFile::stream(const std::string& name) {
    for (CompoundEntry& e : root.children)
        if (!e.storage && e.name == name) return &e;
    return nullptr;
}

const CompoundEntry* CompoundFile::stream(const std::string& name) const {
    // The other overload changes nothing itself, and the result becomes const again here.
    return const_cast<CompoundFile*>(this)->stream(name);
}

bool looksLikeCompoundFile(const std::string& bytes) {
    static const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
    // The size test comes first, so the comparison never reads past a short input.
    return bytes.size() >= 512 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

std::optional<CompoundFile> parseCompoundFile(const std::string& bytes, std::string& error) {
    if (!looksLikeCompoundFile(bytes)) {
        error = "not a compound file";
        return std::nullopt;
    }
    initGsf();
    // FALSE leaves the bytes with the caller, so they must outlive this object. They do, as the
    // streams are copied into strings before the function returns.
    GObjectRef<GsfInput> input(
        gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()), static_cast<gsf_off_t>(bytes.size()), FALSE));
    if (!input.p) {
        error = "the file cannot be read";
        return std::nullopt;
    }
    GError* gerr = nullptr;
    GObjectRef<GsfInfile> ole(gsf_infile_msole_new(input.p, &gerr));
    if (!ole.p) {
        error = std::string("a damaged compound file");
        if (gerr) {
            error += std::string(": ") + gerr->message;
            g_error_free(gerr);
        }
        return std::nullopt;
    }
    CompoundFile file;
    file.root.storage = true;
    std::array<std::uint8_t, 16> id{};
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole.p), id.data()) && id != std::array<std::uint8_t, 16>{})
        file.root.classId = id;
    // Streams may share sectors only in a damaged file: their sum is bounded by twice the file.
    std::uint64_t budget = 2 * static_cast<std::uint64_t>(bytes.size());
    if (!readChildren(ole.p, file.root, budget, 0, error)) return std::nullopt;
    return file;
}

bool serializeCompoundFile(const CompoundFile& file, std::string& out, std::string& error) {
    initGsf();
    // This reference keeps the memory output alive after the container object is released, so the
    // finished bytes can still be fetched from it.
    GObjectRef<GsfOutput> sink(gsf_output_memory_new());
    GsfOutfile* ole = gsf_outfile_msole_new(sink.p);
    if (!ole) {
        error = "the compound file cannot be made";
        return false;
    }
    if (file.root.classId) gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole), file.root.classId->data());
    bool ok = writeChildren(ole, file.root, error);
    // The container is complete only once it is closed, so the size and the bytes are taken after
    // this step. It is closed and released even when writing the children failed.
    const bool closed = gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    if (ok && !closed) {
        error = "the compound file cannot be closed";
        ok = false;
    }
    if (!ok) return false;
    const gsf_off_t size = gsf_output_size(sink.p);
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.p));
    // Copied because the buffer belongs to the sink and goes with it. On failure the function
    // returns earlier and leaves out unchanged.
    out.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    return true;
}

}  // namespace orv::office
