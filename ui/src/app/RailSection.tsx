// A collapsible section of the left rail: its toggle, and its content while expanded.

import type { ReactNode } from "react";
import { ChevronDown, ChevronRight } from "lucide-react";

export interface RailSectionProps {
  label: string;
  open: boolean;
  onToggle: () => void;
  children: ReactNode;
}

export function RailSection({ label, open, onToggle, children }: RailSectionProps) {
  return (
    <section className="sidebar-collapsible">
      <button type="button" className="sidebar-section-toggle" aria-expanded={open} onClick={onToggle}>
        {open ? <ChevronDown aria-hidden="true" /> : <ChevronRight aria-hidden="true" />}
        <span>{label}</span>
      </button>
      {open && children}
    </section>
  );
}
