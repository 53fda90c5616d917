#include "main/files/stamped_file.hpp"

#include <fcntl.h>

#include <filesystem>
#include <system_error>

#include "base/utf8.hpp"
#include "main/files/regular_file.hpp"

namespace zelk {

Result<StampedFile> create_stamped_file(const DocumentsFolder& documents, std::string_view folder,
                                        std::string_view extension,
                                        std::chrono::system_clock::time_point now) {
  namespace fs = std::filesystem;
  auto base = documents.locate();
  if (!base.ok()) return Result<StampedFile>::failure(base.error());

  // create_directories asks for 0777 (perms::all); the umask takes off the rest.
  const fs::path dir = base.value() / fs::path(std::string(folder));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Result<StampedFile>::failure(ec.message());

  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
  if (nanos.count() < 0) return Result<StampedFile>::failure(kClockBeforeEpochText);

  const fs::path file =
      dir / ("zelk-obd-" + std::to_string(nanos.count()) + std::string(extension));
  // Appending, so that cutting off a half-written line puts the next one right after the last
  // whole line.
  RegularFile created = open_regular_file(file, O_WRONLY | O_APPEND | O_CREAT | O_EXCL);
  if (!created.ok()) return Result<StampedFile>::failure(open_error_text(created.error));
  return StampedFile{std::move(created.fd), utf8_lossy(file.native()), file};
}

}  // namespace zelk
