// CSource and CSourceStream: a push source and its pins' streaming threads.
#include "kit/source.h"

#include <evcode.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <new>

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* phr)
    : CBaseFilter(pName, lpunk, &m_cStateLock, clsid, phr)
{
}

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid) : CBaseFilter(pName, lpunk, &m_cStateLock, clsid) {}

CSource::~CSource()
{
    // Each pin's destructor takes itself out of the list.
    while (!m_paStreams.empty()) delete m_paStreams.back();
}

int CSource::GetPinCount()
{
    CAutoLock lock(&m_cStateLock);
    return static_cast<int>(m_paStreams.size());
}

CBasePin* CSource::GetPin(int n)
{
    CAutoLock lock(&m_cStateLock);
    if (n < 0 || n >= static_cast<int>(m_paStreams.size())) return nullptr;
    return m_paStreams[static_cast<size_t>(n)];
}

int CSource::FindPinNumber(IPin* iPin)
{
    CAutoLock lock(&m_cStateLock);
    for (size_t i = 0; i < m_paStreams.size(); ++i)
        if (static_cast<IPin*>(m_paStreams[i]) == iPin) return static_cast<int>(i);
    return -1;
}

HRESULT CSource::AddPin(CSourceStream* pStream)
{
    CAutoLock lock(&m_cStateLock);
    try {
        m_paStreams.push_back(pStream);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pStream)
{
    CAutoLock lock(&m_cStateLock);
    auto found = std::find(m_paStreams.begin(), m_paStreams.end(), pStream);
    if (found == m_paStreams.end()) return S_FALSE;
    m_paStreams.erase(found);
    IncrementPinVersion();
    return S_OK;
}

CSourceStream::CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pms, pms->pStateLock(), phr, pName), m_pFilter(pms), m_bStopping(0)
{
    HRESULT hr = pms->AddPin(this);
    if (FAILED(hr) && phr) *phr = hr;
}

CSourceStream::~CSourceStream()
{
    if (ThreadExists()) {
        Stop();
        Exit();
        Close();
    }
    m_pFilter->RemovePin(this);
}

HRESULT CSourceStream::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (iPosition < 0) return E_INVALIDARG;
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    return GetMediaType(pMediaType);
}

HRESULT CSourceStream::GetMediaType(CMediaType*)
{
    return E_UNEXPECTED;
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* pMediaType)
{
    if (!pMediaType) return E_POINTER;
    CAutoLock lock(m_pFilter->pStateLock());
    CMediaType mine;
    if (FAILED(GetMediaType(&mine))) return E_FAIL;
    return mine == *pMediaType ? S_OK : E_FAIL;
}

HRESULT CSourceStream::Active()
{
    CAutoLock lock(m_pFilter->pStateLock());
    if (m_pFilter->IsActive()) return S_FALSE;
    if (!IsConnected()) return S_OK;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    InterlockedExchange(&m_bStopping, 0);
    if (!Create()) {
        CBaseOutputPin::Inactive();
        return E_FAIL;
    }
    hr = Init();
    if (FAILED(hr)) {
        // The thread has ended after OnThreadCreate failed.
        Close();
        CBaseOutputPin::Inactive();
        return hr;
    }
    return Pause();
}

HRESULT CSourceStream::Inactive()
{
    CAutoLock lock(m_pFilter->pStateLock());
    if (!IsConnected()) return S_OK;
    InterlockedExchange(&m_bStopping, 1);
    // Decommitting frees the thread if it waits for a buffer.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (ThreadExists()) {
        const HRESULT stopped = Stop();
        const HRESULT exited = Exit();
        Close();
        if (SUCCEEDED(hr)) hr = FAILED(stopped) ? stopped : exited;
    }
    return hr;
}

BOOL CSourceStream::CheckRequest(Command* pCom)
{
    DWORD command = 0;
    if (!CAMThread::CheckRequest(&command)) return FALSE;
    if (pCom) *pCom = static_cast<Command>(command);
    return TRUE;
}

DWORD CSourceStream::ThreadProc()
{
    Command command;
    while ((command = GetRequest()) != CMD_INIT) Reply(static_cast<DWORD>(E_UNEXPECTED));
    HRESULT hr = OnThreadCreate();
    if (FAILED(hr)) {
        OnThreadDestroy();
        Reply(static_cast<DWORD>(hr));
        return 1;
    }
    Reply(S_OK);
    do {
        command = GetRequest();
        switch (command) {
        case CMD_RUN:
        case CMD_PAUSE:
            Reply(S_OK);
            DoBufferProcessingLoop();
            break;
        case CMD_STOP:
        case CMD_EXIT:
            Reply(S_OK);
            break;
        default:
            Reply(static_cast<DWORD>(E_NOTIMPL));
            break;
        }
    } while (command != CMD_EXIT);
    OnThreadDestroy();
    return 0;
}

HRESULT CSourceStream::DoBufferProcessingLoop()
{
    OnThreadStartPlay();
    Command command;
    do {
        while (!CheckRequest(&command)) {
            IMediaSample* pSample = nullptr;
            if (FAILED(GetDeliveryBuffer(&pSample, nullptr, nullptr, 0))) {
                // Decommitted: the stop that follows is the only way on.
                GetRequest();
                continue;
            }
            HRESULT hr = FillBuffer(pSample);
            if (hr == S_OK) {
                hr = Deliver(pSample);
                pSample->Release();
                if (hr != S_OK) return S_OK;
            } else if (hr == S_FALSE) {
                pSample->Release();
                DeliverEndOfStream();
                return S_OK;
            } else {
                pSample->Release();
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
        // Every command gets its reply; CMD_STOP's comes from ThreadProc.
        if (command == CMD_RUN || command == CMD_PAUSE) Reply(S_OK);
        else if (command != CMD_STOP) Reply(static_cast<DWORD>(E_UNEXPECTED));
    } while (command != CMD_STOP);
    return S_FALSE;
}
