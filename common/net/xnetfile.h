// XNetFile: a decoder's input, a local file or an http:// stream behind one read, position,
// seek, size and end interface.
#pragma once

#include <cstdint>

#include "common/net/chunked_body.h"
#include "common/net/icy_metadata.h"
#include "common/net/xtcpsocket.h"
#include "common/xbytebuffer.h"
#include "common/xfile.h"
#include "common/xstring.h"
#include "platform/win32_types.h"

class XNetFile {
public:
    XNetFile();
    ~XNetFile();
    XNetFile(const XNetFile&) = delete;
    XNetFile& operator=(const XNetFile&) = delete;

    // A path beginning "http://" (any letter case) opens a stream; anything else a local
    // file for shared reading.
    bool Open(const char16_t* path);
    // Safe at any time, also repeatedly. The kind of input, the known length, the URL and
    // the content type stay for a reconnect.
    void Close();

    // Bytes placed at the start of buffer; fewer than asked (0 at the end) is no error.
    uint32_t Read(uint8_t* buffer, uint32_t length);
    // A look-ahead: the n bytes at offset, the read position left where it was (for a local file
    // a failure to put it back is a failed read). A stream is read by a byte range of its own,
    // only where it has a length and the server serves ranges (else kFailed); bytes past its
    // end are a short read that asks the server for nothing.
    ReadResult ReadAt(int64_t offset, uint8_t* buffer, uint64_t n, uint64_t* got = nullptr);
    // The offset of the next byte Read returns; -1 when nothing is open.
    int64_t Tell();
    // origin is FILE_BEGIN, or FILE_END for a local file.
    bool Seek(int64_t offset, uint32_t origin);
    // 0 when nothing is open or the length is unknown.
    int64_t GetSize();
    bool IsAtEnd();

    // The local file's handle, for tag readers that wrap it without owning it.
    platform::HANDLE FileHandle() const { return file.handle; }
    bool IsHttp() const { return isHttp; }
    // Whether Seek can move the input: a local file, or a stream of known length whose server
    // takes byte ranges.
    bool IsSeekable() const { return seekable; }
    // The Content-Type of the stream's last accepted response, without outer spaces.
    const XString& ContentType() const { return contentType; }
    // Why the stream last stopped short or did not open: a refused URL or answer, a break that
    // cannot be resumed, or why the last request failed. Empty when nothing went wrong.
    const XString& StreamFailure() const { return failure.IsEmpty() ? requestFailure : failure; }

private:
    XFile file;
    XTCPSocket socket;
    bool isHttp;
    bool seekable;
    uint32_t timeoutMs;
    XString userAgent;
    // Body bytes received but not yet read: always the bytes just before position.
    XByteBuffer leftover;
    // The resource's total length, kept through reconnects; 0 while unknown (a live stream).
    int64_t contentLength;
    // The offset just past the last byte received on this connection.
    int64_t position;
    XString url;
    XString contentType;
    // A body without a length ended by the server closing the connection in order.
    bool ended;
    // Resumes in a row that brought no new byte; bounded so that a stream cannot loop.
    int32_t fruitlessResumes;
    // An answer came with an ICY status line or icy-* headers: a live station, which never replays.
    bool live;
    // Resumes of a live stream since Open, bounded by the bytes it sent (a server that starts the
    // stream over on each connection would otherwise replay it without end).
    int32_t liveResumes;
    ChunkedBody chunked;
    IcyMetadata icy;
    // Ends the stream for good (resumes stop); requestFailure only says why the last request
    // failed (a later resume may still succeed).
    XString failure;
    XString requestFailure;
    // The last block a small look-ahead fetched, from lookAheadStart (-1: none); the resource's
    // bytes do not change while it is open.
    XByteBuffer lookAhead;
    int64_t lookAheadStart;
    // A look-ahead ran past its bound: the server is asked for no more.
    bool lookAheadsStopped;
    // From Open's request to the end of the first read the stream's socket has one whole deadline.
    bool openBound;

    // Closes the stream and requests it again from offset start; true when an acceptable
    // response head arrived.
    bool ConnectAt(int64_t start);
    bool ReceiveHead();
    bool AcceptHead(int64_t start, bool rangeAsked);
    void NoteRangeSupport(int64_t status, bool rangeAsked);
    bool AcceptStatus(int64_t status);
    bool WholeAnswerStart(int64_t status);
    bool ReadMetadataInterval(uint64_t& interval);
    bool RangeAnswerStart(int64_t status, int64_t start, int64_t& bodyStart);
    bool MayResume();
    // Why a receive of body bytes failed short of the end, in requestFailure, or in failure when
    // Open's bound ran out.
    void NoteBrokenBody();
    uint32_t ReadBody(uint8_t* buffer, uint32_t length);
    // Open's bound has passed and enough of the stream came for its first read to end short.
    bool OpenBoundMet() const;
    uint64_t TakeBodyBytes(uint8_t* bytes, uint64_t count);
    bool SkipTo(int64_t start);
    uint32_t ReadStream(uint8_t* buffer, uint32_t length);
    ReadResult ReadRange(int64_t offset, uint8_t* buffer, uint64_t n, uint64_t* got);
    bool FetchRange(int64_t offset, uint8_t* buffer, uint64_t want);
    bool FetchRangeOn(XTCPSocket& probe, int64_t offset, uint8_t* buffer, uint64_t want);
    uint32_t TakeLeftover(uint8_t* buffer, uint32_t length);
    void KeepLeftover(const uint8_t* bytes, uint64_t count);
};
