// A drag handle on a side panel's inner edge: pointer drags, arrow keys,
// Home and End, double click for the default width, Escape to undo a drag.

import { useEffect, useRef, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { clampWidth, type PanelBounds } from "../workspace/layout";

export interface ResizeHandleProps {
  side: "left" | "right";
  width: number;
  bounds: PanelBounds;
  onResize: (width: number) => void;
}

const KEY_STEP = 16;

export function ResizeHandle({ side, width, bounds, onResize }: ResizeHandleProps) {
  const endDrag = useRef<(() => void) | null>(null);
  const onResizeRef = useRef(onResize);
  onResizeRef.current = onResize;

  useEffect(() => () => endDrag.current?.(), []);

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    endDrag.current?.();
    const startX = event.clientX;
    const startWidth = width;
    // The right panel's handle sits on its left edge, so moving right narrows it.
    const direction = side === "left" ? 1 : -1;
    document.body.classList.add("resizing");
    const move = (e: PointerEvent) => onResizeRef.current(clampWidth(startWidth + direction * (e.clientX - startX), bounds));
    const finish = () => stop();
    const restore = () => {
      onResizeRef.current(startWidth);
      stop();
    };
    const key = (e: globalThis.KeyboardEvent) => {
      if (e.key === "Escape") restore();
    };
    function stop() {
      document.body.classList.remove("resizing");
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", finish);
      window.removeEventListener("pointercancel", restore);
      window.removeEventListener("keydown", key);
      endDrag.current = null;
    }
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", finish);
    window.addEventListener("pointercancel", restore);
    window.addEventListener("keydown", key);
    endDrag.current = stop;
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const widen = side === "left" ? "ArrowRight" : "ArrowLeft";
    const narrow = side === "left" ? "ArrowLeft" : "ArrowRight";
    let next: number;
    if (event.key === widen) next = Math.min(width + KEY_STEP, bounds.max);
    else if (event.key === narrow) next = Math.max(width - KEY_STEP, bounds.min);
    else if (event.key === "Home") next = bounds.min;
    else if (event.key === "End") next = bounds.max;
    else return;
    event.preventDefault();
    onResize(next);
  };

  return (
    <div
      className={`resize-handle resize-${side}`}
      role="separator"
      aria-orientation="vertical"
      aria-label={side === "left" ? "调整左侧栏宽度" : "调整右侧栏宽度"}
      aria-valuenow={width}
      aria-valuemin={bounds.min}
      aria-valuemax={bounds.max}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onDoubleClick={() => onResize(bounds.initial)}
      onKeyDown={onKeyDown}
    />
  );
}
