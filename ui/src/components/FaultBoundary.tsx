// A part of the page whose render fails shows what failed in its place; the
// rest of the window goes on working. The fault is logged once, however
// often the part renders again, and the part tries again when its `retry`
// value changes (another note, another render).

import { Component, type ErrorInfo, type ReactNode } from "react";

const logged = new Set<string>();

/** Logs a fault of the page once: the same fault again says nothing new. */
export function logFaultOnce(where: string, fault: unknown): void {
  const text = `${where}: ${fault instanceof Error ? `${fault.name}: ${fault.message}` : String(fault)}`;
  if (logged.has(text)) return;
  logged.add(text);
  console.error(text);
}

interface FaultBoundaryProps {
  /** Names the part in the log. */
  where: string;
  /** What shows instead of the part once it failed. */
  fallback: (error: Error) => ReactNode;
  /** The part renders again when this changes. */
  retry?: unknown;
  children?: ReactNode;
}

interface FaultBoundaryState {
  error: Error | null;
  /** The `retry` value the part last rendered at. */
  retry: unknown;
}

export class FaultBoundary extends Component<FaultBoundaryProps, FaultBoundaryState> {
  constructor(props: FaultBoundaryProps) {
    super(props);
    this.state = { error: null, retry: props.retry };
  }

  static getDerivedStateFromError(error: unknown): Partial<FaultBoundaryState> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  static getDerivedStateFromProps(props: FaultBoundaryProps, state: FaultBoundaryState): Partial<FaultBoundaryState> | null {
    return props.retry !== state.retry ? { error: null, retry: props.retry } : null;
  }

  override componentDidCatch(error: unknown, _info: ErrorInfo): void {
    logFaultOnce(this.props.where, error);
  }

  override render(): ReactNode {
    return this.state.error ? this.props.fallback(this.state.error) : this.props.children;
  }
}
