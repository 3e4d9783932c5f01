#pragma once
// A packed sample release and a devserver serving it, fresh for every test.
#include "DevServerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

class DevServerTest : public ::testing::Test {
public:
    static std::filesystem::path Out();

protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(server->Port()); }

    std::unique_ptr<DevServerProcess> server;
};
