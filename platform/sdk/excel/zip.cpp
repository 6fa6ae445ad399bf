/*
 * Opens a zip archive held in memory through libzip and inflates single entries into strings,
 * turning libzip's error codes into short reasons. Open must succeed before Has can find a name or
 * Read can deliver one. Read judges an entry by its directory record first, inflates it second,
 * and adds the delivered bytes to a running total that lasts until the next Open. A failed Read
 * leaves the caller's string and that total as they were.
 */
#include "platform/sdk/excel/zip.h"

#include <zip.h>

#include "platform/sdk/excel/limits.h"

namespace excel {
namespace {

// Returns false so that a caller can report and leave in one statement; a null error just drops
// the text.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// libzip's own words for an error, after ours.
std::string Why(std::string ours, zip_error_t* e) { return ours + " (" + zip_error_strerror(e) + ")"; }

// Only the codes with a plain meaning get fixed words; the rest keep libzip's text, which needs e
// to be still alive.
std::string OpenFailure(zip_error_t* e) {
  switch (zip_error_code_zip(e)) {
    case ZIP_ER_NOZIP:
      return "not a zip archive";
    case ZIP_ER_MULTIDISK:
      return "multi-part zip archives are not supported";
    case ZIP_ER_INCONS:
      return Why("damaged zip archive", e);
    default:
      return Why("not a readable zip archive", e);
  }
}

std::string ReadFailure(zip_error_t* e) {
  switch (zip_error_code_zip(e)) {
    case ZIP_ER_CRC:
      return "CRC mismatch";
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
      return Why("damaged compressed data", e);
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
      return Why("data lies outside the archive", e);
    default:
      return Why("damaged entry", e);
  }
}

}  // namespace

void ZipArchive::Discard::operator()(zip* archive) const { zip_discard(archive); }

ZipArchive::ZipArchive() = default;
// Members go in reverse order of declaration, so archive_ is discarded before the bytes_ it reads
// from.
ZipArchive::~ZipArchive() = default;

bool ZipArchive::Open(std::string bytes, std::string* error) {
  // The old archive must go before bytes_ is replaced, since it still points into that buffer. A
  // failed Open therefore leaves nothing open.
  archive_.reset();
  inflatedTotal_ = 0;
  bytes_ = std::move(bytes);
  if (bytes_.size() > limits::kMaxFileBytes) return Fail(error, "the file is larger than a workbook may be");
  // libzip takes an empty file for an empty archive; a workbook file is never empty.
  if (bytes_.empty()) return Fail(error, "not a zip archive (empty file)");

  zip_error_t e;
  zip_error_init(&e);
  // The 0 keeps ownership here: libzip neither copies nor frees the buffer, so bytes_ must not
  // change while archive_ is set.
  zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &e);
  if (!source) {
    const std::string why = Why("cannot read the archive", &e);
    zip_error_fini(&e);
    return Fail(error, why);
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &e);
  // A failed open does not take over the source, so it is freed here; after success the archive
  // owns it.
  if (!archive) {
    zip_source_free(source);
    const std::string why = OpenFailure(&e);
    zip_error_fini(&e);
    return Fail(error, why);
  }
  zip_error_fini(&e);
  archive_.reset(archive);
  if (zip_get_num_entries(archive, 0) > static_cast<zip_int64_t>(limits::kMaxEntries)) {
    archive_.reset();
    return Fail(error, "the archive holds too many entries");
  }
  return true;
}

bool ZipArchive::Has(std::string_view name) const {
  // The first of two equal names is the one found.
  return archive_ && zip_name_locate(archive_.get(), std::string(name).c_str(), ZIP_FL_NOCASE) >= 0;
}

bool ZipArchive::Read(std::string_view name, std::string* out, std::string* error) {
  const std::string where = "\"" + std::string(name) + "\": ";
  if (!archive_) return Fail(error, where + "no archive is open");
  const zip_int64_t index = zip_name_locate(archive_.get(), std::string(name).c_str(), ZIP_FL_NOCASE);
  if (index < 0) return Fail(error, where + "missing from the archive");
  zip_stat_t st;
  if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0) {
    return Fail(error, where + Why("damaged central directory", zip_get_error(archive_.get())));
  }
  // libzip marks in st.valid which fields it filled; the checks below read these four.
  const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  if ((st.valid & needed) != needed) return Fail(error, where + "damaged central directory");
  if (st.encryption_method != ZIP_EM_NONE) return Fail(error, where + "encrypted entries are not supported");
  // Workbooks hold stored and deflated parts only; other methods are not taken on.
  if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
    return Fail(error, where + "unsupported compression method " + std::to_string(st.comp_method));
  }
  // Both limits are tested on the declared size, before the buffer is allocated.
  if (st.size > limits::kMaxEntryBytes) return Fail(error, where + "entry too large");
  // An entry read twice counts twice.
  if (inflatedTotal_ + st.size > limits::kMaxTotalInflatedBytes) {
    return Fail(error, where + "the archive inflates to more than a workbook may hold");
  }
  // Stored data is not compressed, so its two sizes must agree.
  if (st.comp_method == ZIP_CM_STORE && st.comp_size != st.size) {
    return Fail(error, where + "stored entry with two sizes");
  }

  zip_file_t* file = zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(index), 0);
  if (!file) return Fail(error, where + ReadFailure(zip_get_error(archive_.get())));
  // Read into the declared size plus one byte: an entry that produces more than it declared
  // is caught without ever holding more than that. Reading on to the end lets libzip check
  // the CRC.
  std::string result(static_cast<size_t>(st.size) + 1, '\0');
  size_t produced = 0;
  std::string failure;
  // For a declared size of 10 the buffer holds 11: a sound entry gives 10 bytes and then 0 at its
  // end, while an oversized one fills the 11th byte and is refused below.
  while (produced < result.size()) {
    const zip_int64_t n = zip_fread(file, result.data() + produced, result.size() - produced);
    if (n < 0) {
      // The reason is taken before zip_fclose, which frees the error with the file.
      failure = ReadFailure(zip_file_get_error(file));
      break;
    }
    if (n == 0) break;
    produced += static_cast<size_t>(n);
  }
  zip_fclose(file);
  if (produced > st.size) return Fail(error, where + "inflates to more than its declared size");
  if (!failure.empty()) return Fail(error, where + failure);
  // Catches an entry that ends early without a libzip error, such as 7 bytes of 10.
  if (produced != st.size) return Fail(error, where + "inflates to another size than declared");
  // Drops the spare byte.
  result.resize(produced);
  inflatedTotal_ += result.size();
  *out = std::move(result);
  return true;
}

}  // namespace excel
