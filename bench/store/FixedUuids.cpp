// Loaded with LD_PRELOAD in front of Qt: QUuid::createUuid gives the same sequence of version 4
// UUIDs in every run, so two builds of karvel-cli given the same commands make the same ids and
// their files can be compared byte for byte. Each process continues the sequence from the count
// kept in $KARVEL_UUID_COUNT_FILE.
#include <QUuid>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::uint64_t mixed(std::uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

std::uint64_t nextCount()
{
    const char* path = std::getenv("KARVEL_UUID_COUNT_FILE");
    std::FILE* file = path ? std::fopen(path, "r+") : nullptr;
    unsigned long count = 0;
    if (file && std::fscanf(file, "%lu", &count) != 1)
        count = 0;
    if (file) {
        std::rewind(file);
        std::fprintf(file, "%020lu\n", count + 1);
        std::fclose(file);
    }
    return count;
}

} // namespace

QUuid QUuid::createUuid()
{
    const std::uint64_t count = nextCount();
    std::uint64_t halves[2] = {mixed(2 * count), mixed(2 * count + 1)};
    unsigned char bytes[16];
    std::memcpy(bytes, halves, sizeof bytes);
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes), 16));
}
