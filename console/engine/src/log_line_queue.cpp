/*
 * Defines the shared queue from which the log tracer takes its lines.
 */
#include "console/trace_log.h"

CLogLineQueue g_LogLineQueue;

bool CLogLineQueue::AddTail(const std::string& text) { return Add(text); }
