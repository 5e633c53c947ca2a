/*
 * Log calls through spdlog's default logger end up as strings a test can compare. The sink appends
 * under its base class's mutex but LogCapture reads without it, so other threads must have stopped
 * logging first. Nested captures must end in reverse order, since each restores the logger it
 * found.
 */
#pragma once
// Installs a default logger that keeps every message in memory, one entry per
// message (a message may hold line breaks), and puts the previous logger back.

#include <algorithm>
#include <memory>
#include <mutex>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <string>
#include <vector>

class MemorySink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    std::vector<std::string> messages;

  protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(message, formatted);
        std::string text = fmt::to_string(formatted);
        // The formatter adds a line ending; with it stripped, "a\nb\n" is kept as "a\nb", inner
        // break intact.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        messages.push_back(std::move(text));
    }
    void flush_() override {}
};

class LogCapture {
  public:
    explicit LogCapture(const std::string& pattern = "%v") : sink_(std::make_shared<MemorySink>()) {
        previous_ = spdlog::default_logger();
        sink_->set_pattern(pattern);
        auto logger = std::make_shared<spdlog::logger>("captured log", sink_);
        // Debug and trace messages are dropped before they reach the sink.
        logger->set_level(spdlog::level::info);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return sink_->messages; }
    // Matches a whole entry, including whatever the pattern puts around the text.
    bool Contains(const std::string& message) const {
        return std::find(Lines().begin(), Lines().end(), message) != Lines().end();
    }
    void Clear() { sink_->messages.clear(); }

  private:
    std::shared_ptr<MemorySink> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};
