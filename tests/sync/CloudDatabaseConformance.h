#pragma once

#include "sync/CloudDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace karvel::test {

// One server store as the conformance suite sees it: handles onto it, and the
// administration a test needs to bring about expiry, a lost zone and a full quota.
class ConformanceBackend {
public:
    virtual ~ConformanceBackend() = default;
    // A new handle (a new connection) onto the same store.
    virtual std::shared_ptr<CloudDatabase> open(int pageSize) = 0;
    virtual void purgeDeletions(const QString& zone) = 0;
    virtual void deleteZone(const QString& zone) = 0;
    virtual void setQuota(qint64 bytes) = 0;
};

struct BackendFactory {
    std::string name;
    std::function<std::unique_ptr<ConformanceBackend>()> make;
};

// Every backend runs these: instantiate with INSTANTIATE_TEST_SUITE_P(<name>,
// CloudDatabaseConformance, ::testing::Values(BackendFactory{...}), backendName).
class CloudDatabaseConformance : public ::testing::TestWithParam<BackendFactory> {
protected:
    void SetUp() override;
    std::unique_ptr<ConformanceBackend> m_backend;
};

std::string backendName(const ::testing::TestParamInfo<BackendFactory>& info);

} // namespace karvel::test
