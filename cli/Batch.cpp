// SPDX-License-Identifier: MIT
#include "Batch.h"

#include "CsvInput.h"
#include "WorkerThreads.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

using analysis::InputError;

namespace {

// Records per block: large enough to make handing blocks between threads cheap, small
// enough to keep memory at a few megabytes.
constexpr std::size_t kRecordsPerBlock = 1024;

struct Work {
    CsvBlock block;
    std::string output;
    std::exception_ptr error; // what stopped the block; its output holds the rows before
    std::uint64_t nonFinite = 0;
};

class BlockWorker {
public:
    BlockWorker(const CsvLayout& layout, const std::string& source, const BatchOptions& options)
        : m_layout(layout), m_source(source), m_options(options), m_evaluation(options.evaluation) {
        if (m_evaluation.monteCarlo)
            m_evaluation.monteCarlo->threads = 1; // the rows run in parallel instead
    }

    // The output of a block's rows, up to the first bad one.
    void run(Work& work) {
        work.output.clear();
        work.error = nullptr;
        work.nonFinite = 0;
        try {
            long row = work.block.firstRow;
            for (const CsvRecord& record : work.block.records) {
                ObservationSet set;
                parseRecord(work.block.recordText(record), record.line, record.quoted, m_layout, m_source, set,
                            m_passthrough);
                if (m_evaluation.monteCarlo)
                    m_evaluation.monteCarlo->seed =
                        analysis::derivedSeed(m_options.evaluation.monteCarlo->seed, static_cast<std::uint64_t>(row));
                const auto result = analysis::evaluate(set, m_evaluation);
                work.nonFinite += analysis::isFinite(result) ? 0 : 1;
                if (m_options.format == BatchFormat::Csv)
                    appendCsvRow(work.output, row, m_passthrough, result, m_options.output);
                else
                    appendJsonLine(work.output, row, m_layout.passthroughNames, m_passthrough, result);
                ++row;
            }
            if (!work.block.error.empty())
                throw InputError(work.block.error);
        } catch (...) {
            work.error = std::current_exception();
        }
    }

private:
    const CsvLayout& m_layout;
    const std::string& m_source;
    const BatchOptions& m_options;
    analysis::EvaluationOptions m_evaluation;
    std::vector<std::string_view> m_passthrough;
};

void write(io::Output& out, Work& work, std::uint64_t& nonFinite) {
    out.write(work.output);
    nonFinite += work.nonFinite;
    if (work.error)
        std::rethrow_exception(work.error);
}

// Blocks travel round a ring of slots: the main thread reads a block into the next free
// slot and writes done slots in input order; workers turn read slots into done ones. The
// ring's size bounds the memory.
class Pipeline {
public:
    Pipeline(CsvReader& reader, io::Output& out, const BlockWorker& prototype, unsigned jobs)
        : m_reader(reader), m_out(out), m_slots(2 * jobs + 2), m_workers(jobs + 1, prototype) {
        // Thread 0 is this one, which reads and writes.
        m_threads.emplace(jobs + 1, [this](unsigned i) { work(m_workers[i]); });
    }

    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    ~Pipeline() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_threads.reset(); // joins
    }

    // The number of rows whose results are not finite.
    std::uint64_t run() {
        std::unique_lock lock(m_mutex);
        while (true) {
            Slot& next = m_slots[m_written % m_slots.size()];
            if (m_written < m_read && next.state == State::Done) {
                lock.unlock();
                write(m_out, next.work, m_nonFinite); // a bad block throws here, after its good rows
                lock.lock();
                next.state = State::Free;
                ++m_written;
                continue;
            }
            Slot& free = m_slots[m_read % m_slots.size()];
            if (!m_atEnd && free.state == State::Free) {
                lock.unlock();
                const State state = read(free.work);
                lock.lock();
                if (state == State::Free) {
                    m_atEnd = true;
                    continue;
                }
                m_atEnd = state == State::Done; // a read error ends the input
                free.state = state;
                free.sequence = m_read++;
                m_changed.notify_all();
                continue;
            }
            if (m_atEnd && m_written == m_read)
                return m_nonFinite;
            m_changed.wait(lock);
        }
    }

private:
    enum class State { Free, Read, Working, Done };
    struct Slot {
        Work work;
        State state = State::Free;
        long sequence = 0;
    };

    // Read (for a worker), Done (a read error, for the writer), or Free at the end.
    State read(Work& work) {
        try {
            if (!m_reader.readBlock(work.block, kRecordsPerBlock))
                return State::Free;
            return State::Read;
        } catch (...) {
            work.block.records.clear();
            work.output.clear();
            work.error = std::current_exception();
            return State::Done;
        }
    }

    void work(BlockWorker& worker) {
        std::unique_lock lock(m_mutex);
        while (true) {
            Slot* chosen = nullptr;
            for (Slot& slot : m_slots)
                if (slot.state == State::Read && (!chosen || slot.sequence < chosen->sequence))
                    chosen = &slot;
            if (!chosen) {
                if (m_stopping)
                    return;
                m_changed.wait(lock);
                continue;
            }
            chosen->state = State::Working;
            lock.unlock();
            worker.run(chosen->work);
            lock.lock();
            chosen->state = State::Done;
            m_changed.notify_all();
        }
    }

    CsvReader& m_reader;
    io::Output& m_out;
    std::vector<Slot> m_slots;
    std::vector<BlockWorker> m_workers; // one for each thread
    std::mutex m_mutex;
    std::condition_variable m_changed;
    long m_read = 0, m_written = 0;
    std::uint64_t m_nonFinite = 0;
    bool m_atEnd = false, m_stopping = false;
    std::optional<analysis::WorkerThreads> m_threads; // last: started when all else is there
};

} // namespace

std::uint64_t runBatch(io::ByteSource& in, io::Output& out, const BatchOptions& options) {
    CsvReader reader(in);
    const CsvLayout layout = reader.readHeader();
    if (options.format == BatchFormat::Csv)
        checkPassthroughNames(layout.passthroughNames, options.output, reader.source());
    out.write(options.format == BatchFormat::Csv ? csvHeader(layout.passthroughHeader, options.output) : std::string());
    BlockWorker worker(layout, reader.source(), options);
    const unsigned jobs = analysis::boundedThreads(options.jobs);
    if (jobs <= 1) {
        Work work;
        std::uint64_t nonFinite = 0;
        while (reader.readBlock(work.block, kRecordsPerBlock)) {
            worker.run(work);
            write(out, work, nonFinite);
        }
        return nonFinite;
    }
    return Pipeline(reader, out, worker, jobs).run();
}
