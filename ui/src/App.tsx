// Start page shown until the workspace screens exist.
export function App() {
  return (
    <main className="account-boot">
      <div role="status">
        <img className="brand-mark" src="/larkpen-icon.png" alt="" />
        <strong>Larkpen</strong>
      </div>
    </main>
  );
}
