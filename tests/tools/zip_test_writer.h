// A small ZIP writer for the zip reader's tests: stored and deflated entries,
// traditional encryption, a prefix before the archive, an archive comment,
// extra fields (local and central) and the host byte of "version made by".
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

struct zip_test_entry {
  std::string name;
  std::string data;
  uint16_t method = 0;       // 0 stored, 8 deflated (others are written stored, labelled so)
  std::string password;      // non-empty: traditional encryption
  uint8_t host = 0;          // high byte of "version made by"
  uint32_t external = 0;     // external attributes
  uint32_t dos_date = (uint32_t(45) << 25) | (6u << 21) | (15u << 16) | (12u << 11) | (30u << 5) | 5u;
  std::string local_extra;   // local extra field bytes
  std::string central_extra;
  bool data_descriptor = false;     // flag bit 3, local CRC and sizes 0
  int local_method = -1;            // >= 0: the local header says this method
  int64_t compressed_cut = -1;      // >= 0: only this many data bytes, and the size fields say so
};

class zip_test_writer {
 public:
  std::string prefix;
  std::string comment;
  std::vector<zip_test_entry> entries;
  int entries_field_delta = 0;  // added to "entries on this disk"
  uint16_t disk_number = 0;
  int32_t cd_offset_delta = 0;  // added to the central directory offset field

  static void put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
  }
  static void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
  }

  static std::string deflate_raw(const std::string& data) {
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, data.size()) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
  }

  static uint32_t crc_update(uint32_t crc, uint8_t c) {
    crc ^= c;
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    return crc;
  }
  struct keys {
    uint32_t k[3] = {0x12345678u, 0x23456789u, 0x34567890u};
    void update(uint8_t c) {
      k[0] = crc_update(k[0], c);
      k[1] = (k[1] + (k[0] & 0xFF)) * 134775813u + 1;
      k[2] = crc_update(k[2], uint8_t(k[1] >> 24));
    }
    uint8_t stream() const {
      uint32_t t = (k[2] & 0xFFFF) | 2;
      return uint8_t((t * (t ^ 1)) >> 8);
    }
  };

  static std::string encrypt(const std::string& body, const std::string& password, uint8_t check) {
    keys ks;
    for (char c : password) ks.update(uint8_t(c));
    std::string plain;
    for (int i = 0; i < 11; i++) plain += char(0x31 + i * 7);
    plain += char(check);
    plain += body;
    std::string out = plain;
    for (size_t i = 0; i < plain.size(); i++) {
      out[i] = char(uint8_t(plain[i]) ^ ks.stream());
      ks.update(uint8_t(plain[i]));
    }
    return out;
  }

  std::string build() const {
    std::string out = prefix;
    size_t archive_start = out.size();
    std::string central;
    for (const auto& e : entries) {
      uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
      std::string body = e.method == 8 ? deflate_raw(e.data) : e.data;
      uint16_t flags = 0;
      if (!e.password.empty()) {
        flags |= 1;
        uint8_t check = e.data_descriptor ? uint8_t(e.dos_date >> 8) : uint8_t(crc >> 24);
        body = encrypt(body, e.password, check);
      }
      if (e.data_descriptor) flags |= 8;
      if (e.compressed_cut >= 0) body.resize(size_t(e.compressed_cut));
      uint32_t csize = uint32_t(body.size());
      uint32_t local_offset = uint32_t(out.size() - archive_start);
      std::string lh;
      put32(lh, 0x04034b50);
      put16(lh, 20);
      put16(lh, flags);
      put16(lh, e.local_method >= 0 ? uint32_t(e.local_method) : e.method);
      put32(lh, e.dos_date);
      put32(lh, e.data_descriptor ? 0 : crc);
      put32(lh, e.data_descriptor ? 0 : csize);
      put32(lh, e.data_descriptor ? 0 : uint32_t(e.data.size()));
      put16(lh, uint32_t(e.name.size()));
      put16(lh, uint32_t(e.local_extra.size()));
      out += lh + e.name + e.local_extra + body;
      put32(central, 0x02014b50);
      put16(central, (uint32_t(e.host) << 8) | 20);
      put16(central, 20);
      put16(central, flags);
      put16(central, e.method);
      put32(central, e.dos_date);
      put32(central, crc);
      put32(central, csize);
      put32(central, uint32_t(e.data.size()));
      put16(central, uint32_t(e.name.size()));
      put16(central, uint32_t(e.central_extra.size()));
      put16(central, 0);
      put16(central, 0);
      put16(central, 0);
      put32(central, e.external);
      put32(central, local_offset);
      central += e.name + e.central_extra;
    }
    uint32_t cd_offset = uint32_t(out.size() - archive_start);
    out += central;
    std::string end;
    put32(end, 0x06054b50);
    put16(end, disk_number);
    put16(end, 0);
    put16(end, uint32_t(int(entries.size()) + entries_field_delta));
    put16(end, uint32_t(entries.size()));
    put32(end, uint32_t(central.size()));
    put32(end, uint32_t(int64_t(cd_offset) + cd_offset_delta));
    put16(end, uint32_t(comment.size()));
    out += end + comment;
    return out;
  }

  // An Info-ZIP extended timestamp block with the given times (flags bits 0..2).
  static std::string ut_block(uint8_t flags, const std::vector<int32_t>& times) {
    std::string b = "UT";
    put16(b, uint32_t(1 + 4 * times.size()));
    b += char(flags);
    for (int32_t t : times) put32(b, uint32_t(t));
    return b;
  }
};
