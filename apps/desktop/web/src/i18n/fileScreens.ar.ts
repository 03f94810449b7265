// Arabic texts of saved searches, search suggestions, creating a team
// drive, the home cards and emptying the trash; the keys of
// fileScreens.en.ts.
import type { fileScreensEn } from "./fileScreens.en";

export const fileScreensAr: typeof fileScreensEn = {
  saved: {
    title: "عمليات البحث المحفوظة", none: "لا توجد عمليات بحث محفوظة بعد.", save: "احفظ هذا البحث", name: "اسم البحث",
    shareWithOrganization: "شاركه مع المؤسسة", run: "شغّل {{name}}", pin: "ثبّت", unpin: "ألغِ التثبيت",
    rename: "أعد التسمية", renameTo: "الاسم الجديد لـ {{name}}", remove: "احذف", organization: "مشترك", failed: "تعذّر تغيير البحث المحفوظ.",
  },
  suggestions: { title: "اقتراحات" },
  createTeamDrive: { open: "مساحة فريق جديدة", name: "اسم مساحة الفريق", create: "أنشئ", cancel: "إلغاء", failed: "تعذّر إنشاء مساحة الفريق.", taken: "توجد مساحة فريق بهذا الاسم." },
  home: {
    activity: "النشاط", noActivity: "لا نشاط بعد.", storage: "التخزين", plan: "الخطة", billing: "الخطط والفوترة",
    sharedWithMe: "تمت مشاركته معي", nothingShared: "لم يُشارك معك شيء بعد.",
  },
  emptyTrash: { confirm: "أتحذف كل ما في سلة المهملات نهائيًا؟", yes: "أفرغ سلة المهملات", no: "إلغاء", failed: "تعذّر إفراغ سلة المهملات." },
};

export const trashPagesAr = { onHold: "سلة المهملات معلّقة، فلا يُحذف شيء." };
